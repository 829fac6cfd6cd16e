// The two names the main window shows for a chosen file, the extension
// test that decides whether it is read as a picture, and the kind of
// picture a name to write asks for.
#pragma once

#include "sys/Paths.h"

#include <optional>
#include <string>
#include <string_view>

namespace vantorel {

// The name "Open image(O)" shows and opens: the bare name (sys/Paths.h).
inline std::string OpenNameOf(std::string_view path)
{
    return std::string(sys::BareName(path));
}

// The bare name with its last three characters replaced by "raw"
// (scene.bmp -> scene.raw, noext -> noraw, "ab" -> raw). Counts UTF-8
// characters, so a non-ASCII name never loses half a character.
std::string SaveNameOf(std::string_view bareName);

// The open step's test: up to three bytes after the last '.' (the first
// three of a name without one), ASCII-lower-cased, equal to "bmp".
//
// It is not the loader's test, and both are kept on purpose. This one is the
// main window's: it decides whether a chosen name is read at all, and names
// such as "x.bmpx" or "bmpfile" pass it. The loader (picture/PictureFile.h)
// then takes the kind of picture from the whole extension (sys::ExtensionOf),
// and reads ".bmp" alone: those names reach it and are refused there, with
// the loader's message.
bool HasBmpExtension(std::string_view bareName);

// The kinds of picture file the programs write (Save picture as…,
// vantorel-batch's pictures).
enum class PictureFormat { Png, Bmp };

// The kind a path's name asks for: the whole extension of its bare name
// (sys::ExtensionOf), ASCII-lower-cased, "png" or "bmp"; nothing for any
// other, or for none.
std::optional<PictureFormat> PictureFormatOfName(std::string_view path);

} // namespace vantorel
