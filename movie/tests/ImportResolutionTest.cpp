#include "movie/tests/MovieTestSupport.h"

#include <gtest/gtest.h>

namespace movie::testing {
namespace {

// An importing movie and the library it imports from, each loaded whole.
struct ImportPair {
    LoadedMovie library;
    LoadedMovie importer;

    // The library plays its frame (a root movie does at once), which defines its exports.
    explicit ImportPair(const char* importerName)
        : library(readMovie("exporter"), 0)
        , importer(readMovie(importerName), 0)
    {
        EXPECT_NE(library.movie->findExport("Clip"), nullptr);
    }
};

TEST(ImportResolution, ImportedIdsBecomeAliasesOfTheLibrarysCharacters)
{
    ImportPair pair("importer");
    ScriptPlayer& importer = *pair.importer.movie;
    ScriptPlayer& library = *pair.library.movie;
    ASSERT_EQ(importer.savedImportTagCode(), 57);
    EXPECT_EQ(pair.importer.player.countEvents("import"), 1);
    EXPECT_EQ(pair.importer.player.countEvents("defer"), 1);

    importer.resolveImports(&library, true);
    EXPECT_EQ(importer.savedImportTagCode(), -1);
    EXPECT_EQ(pair.importer.player.countEvents("release"), 1);
    // Id 5 is the importer's own shape and stays so; id 6 stands for the library's sprite; the
    // name the library does not export makes nothing.
    SCharacter* own = importer.findCharacter(5);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->owner, &importer);
    EXPECT_EQ(own->type, CharacterType::Shape);
    SCharacter* alias = importer.findCharacterRecord(6);
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(alias->type, CharacterType::ImportAlias);
    EXPECT_EQ(alias->tagCode, 57);
    EXPECT_EQ(importer.findCharacter(6), library.findCharacter(2));
    EXPECT_EQ(importer.findCharacter(7), nullptr);
    // The name joins the importer's exports; the library's initialisation actions are queued once.
    EXPECT_EQ(importer.findExport("Clip"), alias);
    EXPECT_EQ(importer.findExport("Star"), library.findCharacter(1));
    EXPECT_EQ(importer.importedMovies(), (std::vector<ScriptPlayer*> { &library }));
    EXPECT_EQ(pair.importer.player.countEvents("initactions"), 1);
    EXPECT_FALSE(pair.importer.player.terminating);
}

TEST(ImportResolution, ALibraryUsedByTwoImportsQueuesItsActionsOnce)
{
    ImportPair pair("importer");
    ScriptPlayer& importer = *pair.importer.movie;
    ScriptPlayer& library = *pair.library.movie;
    // The same list saved again, as a second import tag of the movie would.
    int code = importer.savedImportTagCode();
    importer.resolveImports(&library, true);
    ASSERT_NE(importer.importUrl(), nullptr);
    int32_t start = int32_t(importer.importUrl() - reinterpret_cast<const char*>(importer.movieData()));
    MovieStreamParser reader;
    reader.attachData(importer.movieData(), start, importer.dataLength());
    reader.getStringInPlace();
    reader.skipBytes(2 + (2 + 5) + (2 + 5) + (2 + 8));
    importer.saveImportTag(code, start, reader.pos());
    importer.resolveImports(&library, true);
    EXPECT_EQ(pair.importer.player.countEvents("initactions"), 1);
    EXPECT_EQ(importer.importedMovies().size(), 1u);
    EXPECT_EQ(importer.findCharacter(6), library.findCharacter(2));
}

TEST(ImportResolution, VersionFiveContentGetsAliasesOnly)
{
    ImportPair pair("importer_v5");
    ScriptPlayer& importer = *pair.importer.movie;
    importer.resolveImports(pair.library.movie.get(), true);
    ASSERT_NE(importer.findCharacter(6), nullptr);
    EXPECT_EQ(importer.findCharacter(6), pair.library.movie->findCharacter(2));
    EXPECT_EQ(importer.findExport("Clip"), nullptr);
    EXPECT_TRUE(importer.importedMovies().empty());
    EXPECT_EQ(pair.importer.player.countEvents("initactions"), 0);
}

TEST(ImportResolution, TheSecondTagFormSkipsTwoBytesAfterTheUrl)
{
    ImportPair pair("importer2");
    ScriptPlayer& importer = *pair.importer.movie;
    ASSERT_EQ(importer.savedImportTagCode(), 71);
    importer.resolveImports(pair.library.movie.get(), true);
    ASSERT_NE(importer.findCharacter(8), nullptr);
    EXPECT_EQ(importer.findCharacter(6), pair.library.movie->findCharacter(2));
    EXPECT_EQ(importer.findCharacter(8), pair.library.movie->findCharacter(1));
    EXPECT_FALSE(pair.importer.player.terminating);
}

TEST(ImportResolution, ScriptKindsDoNotMixAndBadListsEndThePlayer)
{
    {
        ImportPair pair("importer");
        pair.library.movie->setScriptVM(true);
        pair.importer.movie->resolveImports(pair.library.movie.get(), true);
        EXPECT_EQ(pair.importer.player.countEvents("securityerror"), 1);
        EXPECT_EQ(pair.importer.player.events.back().depth, 2125);
        EXPECT_EQ(pair.importer.movie->findCharacterRecord(6), nullptr);
    }
    {
        // Without an exporter only the held actions are released.
        ImportPair pair("importer");
        pair.importer.movie->resolveImports(nullptr, false);
        EXPECT_EQ(pair.importer.player.countEvents("release"), 1);
        EXPECT_EQ(pair.importer.movie->findCharacterRecord(6), nullptr);
    }
    {
        // A list that claims more entries than its tag holds.
        ImportPair pair("importer");
        ScriptPlayer& importer = *pair.importer.movie;
        int32_t start = int32_t(importer.importUrl() - reinterpret_cast<const char*>(importer.movieData()));
        importer.saveImportTag(57, start, start + 16);
        importer.resolveImports(pair.library.movie.get(), true);
        EXPECT_TRUE(pair.importer.player.terminating);
    }
}

} // namespace
} // namespace movie::testing
