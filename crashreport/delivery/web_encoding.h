#pragma once

// Text forms of web delivery: URL encoding of form fields, entity decoding of response bodies, and the
// multipart/form-data body. Pure functions (the boundary maker uses a random source), any thread.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace crashtrap {

using TWebFields = std::vector<std::pair<std::string, std::string>>; // name, value (or file name)

// Letters and digits stay; every other byte becomes "%" and two upper-case hexadecimal digits.
std::string UrlEncode(std::string_view text);
// name=value pairs, both encoded, joined with "&".
std::string EncodeFormFields(const TWebFields &fields);

// "&amp;", "&quot;", "&lt;", "&gt;", "&nbsp;", "&apos;" and "&#<decimal>;" (as UTF-8), in one pass, so
// "&amp;lt;" becomes "&lt;".
std::string DecodeEntities(std::string_view text);

// "---------------------------" and three groups of four random upper-case hexadecimal digits.
std::string NewMultipartBoundary();

// The body for the fields and files (name, path). A missing file is sent with an empty file name and
// no content, or left out with skipMissingFiles.
std::string MultipartBody(const std::string &boundary, const TWebFields &fields, const TWebFields &files,
                          bool skipMissingFiles = false);

// The last part of a path, without query: "/a/b/page.php?x" gives "page.php".
std::string PageNameOf(std::string_view path);

} // namespace crashtrap
