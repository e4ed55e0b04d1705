// qel3-make-novel OUT MEGABYTES [SEED] [--big5]
//
// Writes a GBK novel of about MEGABYTES MiB to OUT for the layout benchmark: chapters of
// paragraphs of varied length, each indented with two ideographic spaces, CR LF line
// ends, now and then a blank line, punctuation and a few ASCII words and digits. With
// --big5 the novel is Big5 (Traditional Chinese: Big5 level-1 characters, about two in
// five with a trail byte below 0x80).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Random
{
    std::uint64_t state;
    std::uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return std::uint32_t(state >> 11);
    }
    int below(int n) { return int(next() % std::uint32_t(n)); }
};

void appendHanzi(std::string &out, Random &random)
{
    // GB2312 level-1 characters: rows 0xB0-0xD7, cells 0xA1-0xFE (row 0xD7 ends at 0xF9).
    const int row = 0xB0 + random.below(0xD7 - 0xB0 + 1);
    const int cell = 0xA1 + random.below(row == 0xD7 ? 0xF9 - 0xA1 + 1 : 0xFE - 0xA1 + 1);
    out += char(row);
    out += char(cell);
}

void appendBig5Hanzi(std::string &out, Random &random)
{
    // Big5 level-1 characters: A440 to C67E; trail bytes 0x40-0x7E and 0xA1-0xFE.
    const int row = 0xA4 + random.below(0xC6 - 0xA4 + 1);
    const int cell = random.below(row == 0xC6 ? 0x7E - 0x40 + 1 : 63 + 94);
    out += char(row);
    out += char(cell < 63 ? 0x40 + cell : 0xA1 + cell - 63);
}

struct Script
{
    void (*hanzi)(std::string &, Random &);
    const char *punctuation[8];
    const char *chapter[2]; // "第", "章"
    const char *blank;      // the ideographic space
};

const Script Gbk = {appendHanzi,
                    {"\xA3\xAC", "\xA1\xA3", "\xA3\xAC", "\xA1\xA2", "\xA3\xBF", "\xA3\xA1",
                     "\xA1\xB0", "\xA1\xB1"},
                    {"\xB5\xDA", "\xD5\xC2"},
                    "\xA1\xA1"};
const Script Big5 = {appendBig5Hanzi,
                     {"\xA1\x41", "\xA1\x43", "\xA1\x41", "\xA1\x42", "\xA1\x48", "\xA1\x49",
                      "\xA1\x75", "\xA1\x76"},
                     {"\xB2\xC4", "\xB3\xB9"},
                     "\xA1\x40"};

} // namespace

int main(int argc, char **argv)
{
    const bool big5 = argc > 3 && std::string(argv[argc - 1]) == "--big5";
    if (big5)
        --argc;
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT MEGABYTES [SEED] [--big5]\n", argv[0]);
        return 2;
    }
    const Script &script = big5 ? Big5 : Gbk;
    const long long target = std::atoll(argv[2]) * 1024LL * 1024LL;
    Random random{argc > 3 ? std::strtoull(argv[3], nullptr, 10) | 1 : 0x9E3779B97F4A7C15ULL};
    std::FILE *file = std::fopen(argv[1], "wb");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    std::string buffer;
    long long written = 0;
    int chapter = 0;
    while (written < target) {
        buffer.clear();
        if (random.below(60) == 0) {
            // A chapter heading: "第N章" followed by a title, no indent.
            buffer += script.chapter[0] + std::to_string(++chapter) + script.chapter[1] + " ";
            for (int i = 0, n = 2 + random.below(6); i < n; ++i)
                script.hanzi(buffer, random);
            buffer += "\r\n";
        }
        if (random.below(20) == 0)
            buffer += "\r\n"; // a blank line
        buffer += script.blank;
        buffer += script.blank;
        // Mostly short and middling paragraphs, some long ones.
        const int length = random.below(10) == 0 ? 200 + random.below(600) : 8 + random.below(150);
        for (int i = 0; i < length; ++i) {
            const int pick = random.below(100);
            if (pick < 8)
                buffer += script.punctuation[random.below(8)];
            else if (pick == 8)
                buffer += "Qel3 ";
            else if (pick == 9)
                buffer += std::to_string(random.below(2000));
            else
                script.hanzi(buffer, random);
        }
        buffer += script.punctuation[1];
        buffer += "\r\n";
        std::fwrite(buffer.data(), 1, buffer.size(), file);
        written += (long long)buffer.size();
    }
    return std::fclose(file) == 0 ? 0 : 1;
}
