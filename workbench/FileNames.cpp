/*
 * Works on the text of a name alone, without opening the file, to derive the raw name to save
 * under and the picture kind.
 */
#include "workbench/FileNames.h"

#include "sys/Ascii.h"

namespace vantorel {

std::string SaveNameOf(std::string_view bareName)
{
    // Start of each UTF-8 character: a byte that is not a continuation byte.
    std::size_t characters = 0;
    for (unsigned char c : bareName)
        characters += (c & 0xC0) != 0x80;
    if (characters <= 3)
        return "raw";
    std::size_t keep = characters - 3;
    std::size_t end = 0;
    // Stops at the first character start after keep reaches 0, so the last kept character retains
    // its continuation bytes: "scene.bmp" has 9 characters, keep is 6, end stops at 6.
    for (; end < bareName.size(); ++end) {
        if ((static_cast<unsigned char>(bareName[end]) & 0xC0) != 0x80) {
            if (keep == 0)
                break;
            --keep;
        }
    }
    return std::string(bareName.substr(0, end)) + "raw";
}

bool HasBmpExtension(std::string_view bareName)
{
    const bool dot = bareName.find('.') != std::string_view::npos;
    const std::string_view e = (dot ? sys::ExtensionOf(bareName) : bareName).substr(0, 3);
    return sys::AsciiLowered(e) == "bmp";
}

std::optional<PictureFormat> PictureFormatOfName(std::string_view path)
{
    // The folders go first, so a dot in one of them cannot start the extension.
    const std::string ext = sys::AsciiLowered(sys::ExtensionOf(sys::BareName(path)));
    if (ext == "png")
        return PictureFormat::Png;
    if (ext == "bmp")
        return PictureFormat::Bmp;
    return std::nullopt;
}

} // namespace vantorel
