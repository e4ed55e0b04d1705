#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// A small, tolerant HTML reader for novel sites: a tokenizer and a tree built the way
// browsers mend broken markup in the common cases (void elements, unclosed <p>, <li>,
// <td>, stray end tags, uppercase names, unquoted or unclosed attribute values). Every
// step moves forward through the text, so a page costs time in proportion to its size.

namespace Qel3::Html {

struct Attribute
{
    QString name;  // lower case
    QString value; // entities decoded
};

struct Token
{
    enum Kind {
        Text,    // character data, entities decoded
        RawText, // the content of <script>, <style> and the like, as it stands
        StartTag,
        EndTag,
    };
    Kind kind = Text;
    QString name; // tags: lower case
    QString text; // Text and RawText
    QList<Attribute> attributes;
    bool selfClosing = false;

    // The value of the attribute, or a null string when the tag has none.
    QString attribute(QStringView attributeName) const;
};

// Comments, doctypes, processing instructions and CDATA sections (which a browser does
// not show in HTML) give no tokens.
class Tokenizer
{
public:
    explicit Tokenizer(QStringView html);
    // The next token; false at the end of the text.
    bool next(Token &token);

private:
    bool readTag(Token &token);
    void readAttributes(Token &token);
    QString readAttributeValue();
    bool readRawText(Token &token);
    qsizetype find(QChar c, qsizetype from);

    QStringView m_html;
    qsizetype m_pos = 0;
    QString m_rawTextEnd;         // after <script> etc.: the element whose end closes the raw text
    bool m_decodeRawText = false; // <title> and <textarea>: entities are decoded
    // Once a character is known not to occur after some position, later searches
    // for it fail at once (keeps unclosed quotes from making a page quadratic).
    qsizetype m_missingFrom[2] = {-1, -1}; // '"' and '\''
};

// Decodes character references ("&amp;", "&#12288;", "&#x3000;", "&nbsp;"...). In an
// attribute value a named reference without ";" followed by "=" or a letter or digit is
// left as it stands, as browsers do for addresses such as "?a=1&copy=2".
QString decodeEntities(QStringView text, bool inAttribute = false);

// Elements that never have content.
bool isVoidElement(QStringView name);
// Elements that break a line of text (blocks, list items, table cells...).
bool isBlockElement(QStringView name);

struct Node
{
    QString tag;  // lower case; empty for a text node
    QString text; // text nodes: entities decoded, whitespace as in the page
    QList<Attribute> attributes;
    int parent = -1;
    int firstChild = -1;
    int lastChild = -1;
    int nextSibling = -1;

    bool isText() const { return tag.isEmpty(); }
    QString attribute(QStringView attributeName) const;
};

// The element tree of a page. Node 0 is the document; every node comes after its parent
// and before its following siblings (document order). Scripts and similar elements are
// kept empty; a <style> keeps its text.
class Document
{
public:
    explicit Document(QStringView html);

    const QList<Node> &nodes() const { return m_nodes; }
    const Node &node(int index) const { return m_nodes.at(index); }

private:
    int append(int parent, Node &&node);
    void openElement(Token &token);
    void closeElement(QStringView name);
    void closeImplied(QStringView name);
    int findOpen(QStringView name, std::initializer_list<QStringView> stopAt) const;
    void popTo(int stackIndex);

    QList<Node> m_nodes;
    QList<int> m_open; // the open elements, the document first
};

} // namespace Qel3::Html
