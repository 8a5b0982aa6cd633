// The documents' lists of tabhaul-convert's options, made from the option
// declarations (DescribeOptions), so that the README's table, the user
// guide's table and the manual page say what --help says.
//
// In the README and the guide the list stands between two marker comments
// and is rewritten there (`tabhaul-options-doc --update FILE...`); the
// manual page is made from its template at build time, its list in place of
// @OPTIONS@.
#pragma once

#include <string>
#include <vector>

#include "cli/Options.h"

inline constexpr const char* kOptionsBegin =
    "<!-- options: made from cli/Options.cpp by the build target update-docs; do not edit -->";
inline constexpr const char* kOptionsEnd = "<!-- end of options -->";

// A Markdown table, an HTML table, and roff paragraphs (.TP) for a manual page.
std::string OptionsMarkdown(const std::vector<TOptionDoc>& options);
std::string OptionsHtml(const std::vector<TOptionDoc>& options);
std::string OptionsRoff(const std::vector<TOptionDoc>& options);

// The list for a document by its file name: HTML for .html, Markdown otherwise.
std::string OptionsBlockFor(const std::string& fileName, const std::vector<TOptionDoc>& options);

// `document` with the text between its marker lines replaced by `block`.
// Throws an Exception when the markers are missing or out of order.
std::string WithOptionsBlock(const std::string& document, const std::string& block);

// The manual page from its template: @OPTIONS@ becomes the list,
// @PROJECT_VERSION@ the version.
std::string ManualPage(const std::string& manTemplate, const std::vector<TOptionDoc>& options,
                       const std::string& version);
