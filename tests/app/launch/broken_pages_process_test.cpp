// The lumvik program on a device whose pages cannot all be shown: a page
// naming a character its movie lacks, and pages whose movie file is missing,
// at start-up and on navigation. The shell logs each and keeps running.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/lumvik_process.h"

namespace {

using lumvik_test::kExitTimeout;

class BrokenPagesProcessTest : public lumvik_test::LumvikProcessFixture {
 protected:
  // The demo's description with `home` as the home page's component reference.
  void WriteDescriptionWithHome(const std::u16string& home) {
    WriteDescription(
        u"<Lumvik MolvoPath='Lumvik.kv'><Navigation><PageGroup>"
        u"<Page Name='main.page' Order='1' Default='true' PackageName='demo' Title='Home'>" +
        home +
        u"</Page>"
        u"<Page Name='nocharacter.page' Order='2' PackageName='demo' Title='No character'>"
        u"<ComponentReference Name='page' MolvoPath='pages.kv' Component='Missing'/></Page>"
        u"<Page Name='nomovie.page' Order='3' PackageName='demo' Title='No movie'>"
        u"<ComponentReference Name='page' MolvoPath='absent.kv' Component='HomePage'/></Page>"
        u"</PageGroup></Navigation></Lumvik>");
  }
  void CloseShell(lumvik_test::Process& shell) {
    EXPECT_TRUE(shell.Running());
    EXPECT_EQ(Run({"--close"}), 0);
    EXPECT_EQ(shell.WaitForExit(kExitTimeout), 0);
  }
};

TEST_F(BrokenPagesProcessTest, NavigatingToPagesThatCannotBeShownKeepsTheShellRunning) {
  WriteDescriptionWithHome(u"<ComponentReference Name='page' MolvoPath='pages.kv' Component='HomePage'/>");
  auto shell = Start({"--enabletrace"});
  ASSERT_TRUE(WaitForShell(*shell));
  for (const char* page : {"Lumvik://nocharacter.page", "Lumvik://nomovie.page"}) {
    EXPECT_EQ(Run({"--switchtopage", page}), 0);
    EXPECT_TRUE(WaitForErrorText(*shell, std::string("could not attach the page ") + page)) << page;
  }
  EXPECT_NE(Errors(*shell).find("pages.kv has no character \"Missing\""), std::string::npos) << Errors(*shell);
  EXPECT_EQ(Run({"--home"}), 0);
  CloseShell(*shell);
}

TEST_F(BrokenPagesProcessTest, AStartWhoseHomePageMovieIsMissingShowsTheShellWithoutIt) {
  WriteDescriptionWithHome(u"<ComponentReference Name='page' MolvoPath='absent.kv' Component='HomePage'/>");
  auto shell = Start({});
  ASSERT_TRUE(WaitForShell(*shell));
  CloseShell(*shell);
}

}  // namespace
