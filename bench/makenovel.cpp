// qel3-make-novel OUT MEGABYTES [SEED]
//
// Writes a GBK novel of about MEGABYTES MiB to OUT for the layout benchmark: chapters of
// paragraphs of varied length, each indented with two ideographic spaces, CR LF line
// ends, now and then a blank line, punctuation and a few ASCII words and digits.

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

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT MEGABYTES [SEED]\n", argv[0]);
        return 2;
    }
    const long long target = std::atoll(argv[2]) * 1024LL * 1024LL;
    Random random{argc > 3 ? std::strtoull(argv[3], nullptr, 10) | 1 : 0x9E3779B97F4A7C15ULL};
    std::FILE *file = std::fopen(argv[1], "wb");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    static const char *const punctuation[] = {"\xA3\xAC", "\xA1\xA3", "\xA3\xAC", "\xA1\xA2",
                                              "\xA3\xBF", "\xA3\xA1", "\xA1\xB0", "\xA1\xB1"};
    std::string buffer;
    long long written = 0;
    int chapter = 0;
    while (written < target) {
        buffer.clear();
        if (random.below(60) == 0) {
            // A chapter heading: "第N章" followed by a title, no indent.
            buffer += "\xB5\xDA" + std::to_string(++chapter) + "\xD5\xC2 ";
            for (int i = 0, n = 2 + random.below(6); i < n; ++i)
                appendHanzi(buffer, random);
            buffer += "\r\n";
        }
        if (random.below(20) == 0)
            buffer += "\r\n"; // a blank line
        buffer += "\xA1\xA1\xA1\xA1";
        // Mostly short and middling paragraphs, some long ones.
        const int length = random.below(10) == 0 ? 200 + random.below(600) : 8 + random.below(150);
        for (int i = 0; i < length; ++i) {
            const int pick = random.below(100);
            if (pick < 8)
                buffer += punctuation[random.below(8)];
            else if (pick == 8)
                buffer += "Qel3 ";
            else if (pick == 9)
                buffer += std::to_string(random.below(2000));
            else
                appendHanzi(buffer, random);
        }
        buffer += "\xA1\xA3\r\n";
        std::fwrite(buffer.data(), 1, buffer.size(), file);
        written += (long long)buffer.size();
    }
    return std::fclose(file) == 0 ? 0 : 1;
}
