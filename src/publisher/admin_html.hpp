// How the publisher's pages write HTML: every text from the catalog, the requests, the accounts or
// the boards goes through html_escape, so no value can become markup; JSON handed to the page's
// script travels in an escaped data attribute, never in an inline script.
#pragma once

#include <string>
#include <string_view>

namespace topbins::publisher {

// & < > " ' as character references: safe in element content and in quoted attributes.
std::string html_escape(std::string_view text);

// A whole page: the head (the served style sheet and scripts), the header with its navigation
// and logout form (when `user` is not empty), then `body`, which must already be escaped.
std::string html_page(std::string_view title, std::string_view user, std::string_view csrf,
                      std::string_view body);

// The served static files of the pages.
const char* admin_script();
const char* admin_style();

}  // namespace topbins::publisher
