// A path split at its last folder separator: the one place that says what
// a bare name and its extension are. Standard C++ only; paths are bytes, as
// the system takes them.
#pragma once

#include <string>
#include <string_view>

namespace sys {

// The folder part (up to and including the last separator, "" when there is
// none) and the bare name after it; folder + name is the path again.
struct PathParts {
    std::string_view folder;
    std::string_view name;
};

// The separator is '/', and also '\\' on Windows.
inline PathParts SplitPath(std::string_view path)
{
#ifdef _WIN32
    const auto p = path.find_last_of("/\\");
#else
    const auto p = path.find_last_of('/');
#endif
    if (p == std::string_view::npos)
        return {{}, path};
    return {path.substr(0, p + 1), path.substr(p + 1)};
}

inline std::string_view BareName(std::string_view path)
{
    return SplitPath(path).name;
}

// What follows the last '.' of a bare name, empty when there is none.
inline std::string_view ExtensionOf(std::string_view bareName)
{
    const auto dot = bareName.find_last_of('.');
    return dot == std::string_view::npos ? std::string_view() : bareName.substr(dot + 1);
}

// The folder that holds the path's bare name, as a name to open or to make
// current: "." when the path names no folder, "/" for a name at the root.
inline std::string FolderToOpen(std::string_view path)
{
    std::string_view folder = SplitPath(path).folder;
    if (folder.empty())
        return ".";
    if (folder.size() > 1)
        folder.remove_suffix(1);
    return std::string(folder);
}

} // namespace sys
