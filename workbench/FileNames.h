// The two names the main window shows for a chosen file, and the extension
// test that decides whether it is read as a picture.
#pragma once

#include <string>
#include <string_view>

namespace vantorel {

// Bare file name: what follows the last folder separator ('/', and also '\\'
// on Windows).
std::string OpenNameOf(std::string_view path);

// The bare name with its last three characters replaced by "raw"
// (scene.bmp -> scene.raw, noext -> noraw, "ab" -> raw). Counts UTF-8
// characters, so a non-ASCII name never loses half a character.
std::string SaveNameOf(std::string_view bareName);

// Up to three bytes after the last '.' (the first three of a name without
// one), ASCII-lower-cased, equal to "bmp".
bool HasBmpExtension(std::string_view bareName);

// The extension as the picture loader sees it: everything after the last
// '.', empty when there is none.
std::string ExtensionOf(std::string_view bareName);

} // namespace vantorel
