// The demo device's page movie: every page and dialog its page description
// names is a character of its own in the movie (a character that ends up
// inside another one's script text is lost to the shell).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "molvo/library.h"
#include "molvo/movie.h"
#include "platform/device/device_path.h"
#include "tests/support/molvo_fixture.h"

namespace {

using molvo_test::MolvoTest;

// The copy of the demo device the fixture made the device root.
std::filesystem::path DemoFolder() { return device::Root() / "Windows"; }

// The Component names the UTF-16LE page description refers to (its text is ASCII).
std::set<std::string> ReferencedComponents() {
  std::ifstream file(DemoFolder() / "lumvik.xml", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::string text;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) text.push_back(bytes[i]);
  std::set<std::string> names;
  const std::regex component("Component=\"([^\"]+)\"");
  for (std::sregex_iterator it(text.begin(), text.end(), component), end; it != end; ++it) names.insert((*it)[1]);
  return names;
}

TEST_F(MolvoTest, EveryComponentTheDemoPagesNameIsACharacterOfTheDemoMovie) {
  molvo::Ref<molvo::Movie> movie(new molvo::Movie);
  ASSERT_TRUE(movie->Load(Path16(DemoFolder() / "pages.kv"), __UTF8ToBString("en-us"), true));
  const std::set<std::string> names = ReferencedComponents();
  ASSERT_GE(names.size(), 8u);
  for (const std::string& name : names) {
    EXPECT_TRUE(movie->GetLibrary()->GetCharacter(__UTF8ToBString(name.c_str()))) << name;
  }
}

}  // namespace
