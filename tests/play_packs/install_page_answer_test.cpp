// The install page answer: only a reply that reads with `skipPage` true
// spares opening the page.

#include "play_packs/install_page_answer.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zembrook {
namespace {

TEST(InstallPageAnswer, OnlyATrueSkipPageSparesThePage) {
    struct Case {
        int status;
        std::string body;
        bool done;
        std::string error;  // of the reader, "" when it reads
    };
    const Case cases[] = {
        {200, R"({"skipPage":true})", true, ""},
        {204, R"({"skipPage":true,"note":{"x":[1]},"other":null})", true, ""},
        {200, R"([true])", true, ""},
        {200, "{}", false, ""},
        {200, "[]", false, ""},
        {200, R"({"skipPage":false})", false, ""},
        {200, R"({"skipPage":null})", false, "invalid type: null, expected a boolean at line 1 column 16"},
        {200, R"({"skipPage":"true"})", false, "invalid type: string \"true\", expected a boolean at line 1 column 18"},
        {200, R"({"skipPage":true,"skipPage":true})", false, "duplicate field `skipPage` at line 1 column 27"},
        {200, R"([true,false])", false, "trailing characters at line 1 column 7"},
        {200, R"({"skipPage":true} 1)", false, "trailing characters at line 1 column 19"},
        {200, "true", false, "invalid type: boolean `true`, expected struct InstallPageAnswer at line 1 column 4"},
        {500, R"({"skipPage":true})", false, ""},
        {199, R"({"skipPage":true})", false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(install_page_done(c.status, c.body), c.done) << c.status << " " << c.body;
        auto r = codec::read<InstallPageAnswer>(c.body);
        EXPECT_EQ(r ? "" : r.error(), c.error) << c.body;
    }
}

}  // namespace
}  // namespace zembrook
