/*
 * Reads and writes whole files through streams; read_lines is read_file followed by lines_of.
 */
#include "files.h"

#include <fstream>
#include <sstream>

namespace test_support {

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Blank lines are kept, but a final line end adds none: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> read_lines(const std::filesystem::path& path)
{
    return lines_of(read_file(path));
}

void write_file(const std::filesystem::path& path, const std::string& content, std::filesystem::perms perms)
{
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    {
        // The inner scope closes the stream, so the content is written out before the permissions
        // change.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
    }
    std::filesystem::permissions(path, perms);
}

} // namespace test_support
