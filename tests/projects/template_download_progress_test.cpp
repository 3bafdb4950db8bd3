// The template download's progress event.

#include "projects/template_download_progress.hpp"

#include <gtest/gtest.h>

namespace zembrook {
namespace {

TEST(TemplateDownloadProgress, WritesTheTotalOrNull) {
    EXPECT_EQ(codec::write(TemplateDownloadProgress{"tpl-1", TemplateDownloadStep::download, 0, std::nullopt}),
              R"({"id":"tpl-1","step":"download","received":0,"total":null})");
    EXPECT_EQ(codec::write(TemplateDownloadProgress{"tpl-1", TemplateDownloadStep::download, 4096, std::nullopt}),
              R"({"id":"tpl-1","step":"download","received":4096,"total":null})");
    EXPECT_EQ(codec::write(TemplateDownloadProgress{"t", TemplateDownloadStep::unpack, 5, 5}),
              R"({"id":"t","step":"unpack","received":5,"total":5})");
    EXPECT_EQ(codec::write(TemplateDownloadProgress{"t", TemplateDownloadStep::import, 0, std::nullopt}),
              R"({"id":"t","step":"import","received":0,"total":null})");
}

}  // namespace
}  // namespace zembrook
