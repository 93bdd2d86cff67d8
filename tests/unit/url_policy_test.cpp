// Which addresses the pages may hand to the system, under the program's own four patterns.

#include "shell/url_policy.h"
#include "config/app_context.h"

#include <gtest/gtest.h>

namespace {

struct UrlCase {
    std::string url;
    bool allowed;
};

// The address is quoted so that the empty and leading-space cases are readable in failure output.
void PrintTo(const UrlCase& c, std::ostream* out) { *out << '"' << c.url << '"'; }

class UrlOpener : public ::testing::TestWithParam<UrlCase> {};

// The patterns come from the program's context, built with an empty first argument. Schemes match
// regardless of case, a scheme with nothing after it is refused, and a leading space is not
// trimmed.
TEST_P(UrlOpener, AllowsWebMailAndTelephoneLinksOnly) {
    auto context = config::make_app_context({}, "https://pavlune.orvenko.example");
    EXPECT_EQ(shell::url_allowed(GetParam().url, context.grants.url_patterns), GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P(Addresses, UrlOpener,
                         ::testing::Values(UrlCase{"mailto:cook@example.org", true}, UrlCase{"tel:+441234567", true},
                                           UrlCase{"http://example.org/", true},
                                           UrlCase{"https://example.org/recipe?id=1", true},
                                           UrlCase{"HTTPS://EXAMPLE.ORG", true}, UrlCase{"Https://example.org", true},
                                           UrlCase{"MailTo:cook@example.org", true}, UrlCase{"TEL:112", true},
                                           UrlCase{"file:///etc/passwd", false}, UrlCase{"javascript:alert(1)", false},
                                           UrlCase{"https:", false}, UrlCase{"https://", false},
                                           UrlCase{"ftp://example.org", false}, UrlCase{"data:text/html,hi", false},
                                           UrlCase{" https://example.org", false}, UrlCase{"", false}));

}  // namespace
