// What a game source names, and the game's name a shared .zip link gives.

#include "projects/template_source.hpp"

#include <gtest/gtest.h>

#include "projects/zip_link.hpp"

namespace zembrook::projects {
namespace {

TEST(ClassifyTemplateSource, TellsTemplatesZipLinksAndRepositoriesApart) {
    struct Case {
        std::string_view source;
        TemplateSourceKind kind;
    };
    const Case cases[] = {
        {"template:racer", TemplateSourceKind::catalogue_template},
        {"template:", TemplateSourceKind::catalogue_template},
        {"template", TemplateSourceKind::repository},
        {"Template:racer", TemplateSourceKind::repository},
        {"https://example.com/game.zip", TemplateSourceKind::zip_link},
        {"https://example.com/Game.ZIP?x=1", TemplateSourceKind::zip_link},
        {"https://example.com/game.zip#part", TemplateSourceKind::zip_link},
        {".zip", TemplateSourceKind::zip_link},
        {"zip", TemplateSourceKind::repository},
        {"https://example.com/get?file=game.zip", TemplateSourceKind::repository},
        {"https://example.com/game.zip.tar", TemplateSourceKind::repository},
        {"https://github.com/ana/space-racer", TemplateSourceKind::repository},
        {"", TemplateSourceKind::repository},
    };
    for (const auto& c : cases) EXPECT_EQ(classify_template_source(c.source), c.kind) << c.source;
}

TEST(ZipLinkGameName, ReadsTheRepositoryOrTheFileName) {
    const std::string invalid = "creator_zip_name_invalid: This .zip's name can't name a folder.";
    const std::string eighty(80, 'a');
    struct Case {
        std::string address;
        std::string name;  // or the error text
    };
    const Case cases[] = {
        {"https://github.com/ana/space-racer/archive/refs/heads/main.zip", "space-racer"},
        {"https://www.github.com/ana/space-racer/archive/v1.2.zip", "space-racer"},
        {"https://GitHub.com/ana/space_racer.2/archive/main.zip", "space_racer.2"},
        {"https://github.com/ana/.../archive/main.zip", invalid},
        {"https://github.com/ana/space-racer/releases/download/v1/racer.zip", "racer"},
        {"https://gitlab.com/ana/space-racer/archive/main.zip", "main"},
        {"https://example.com/files/My%20Game.ZIP", "My Game"},
        {"https://example.com/files/My%20Game.ZIP?token=1#top", "My Game"},
        {"https://example.com/ga%zzme.zip", invalid},
        {"https://example.com/game%2.zip", invalid},
        {"https://example.com/%ff%fe.zip", invalid},
        {"https://example.com/%E2%98%83%20snow.zip", "\u2603 snow"},
        {"https://example.com/%20.zip", invalid},
        {"https://example.com/.zip", invalid},
        {"https://example.com/game.zip%2Fx", invalid},
        {"https://example.com/" + std::string(90, 'a') + ".zip", eighty},
        {"https://example.com/" + eighty + "%20b.zip", eighty},
    };
    for (const auto& c : cases) {
        auto got = zip_link_game_name(c.address);
        EXPECT_EQ(got ? *got : got.error(), c.name) << c.address;
    }
}

}  // namespace
}  // namespace zembrook::projects
