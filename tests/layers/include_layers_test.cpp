// Reads every #include "..." of the system's sources and checks the layering:
// a file includes only its own layer or the layers below it, and no two
// folders include each other.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Layers from the ground up; the longest matching prefix decides a file's layer.
struct Layer {
  // Compared with the start of a path relative to the source root. The closing slash keeps
  // "molvo/" from matching files of "molvo_base/".
  std::string prefix;
  // Folders of equal rank may include each other's files as far as the upward check goes; the
  // two-way check then rules out doing so in both directions.
  int rank;
};
const std::vector<Layer> kLayers = {
    {"platform/", 0}, {"qorapi/", 1},    {"texgate/", 1}, {"foundation/", 2}, {"molvo_base/", 2}, {"molvo/", 3},
    {"services/", 4}, {"operators/", 4}, {"today/", 4},   {"app/", 5},        {"swig/", 6},       {"programs/", 7},
};
// Folders outside the layering: they may use anything.
const std::vector<std::string> kOutside = {"tests/", "bench/", "fuzz/", "demo/", "build", "scripts/", "cmake/"};

// Expects a root-relative path with forward slashes and gives null when no prefix fits. The
// pointer leads into kLayers, which never changes, so it stays good for the whole run.
const Layer* LayerOf(const std::string& path) {
  const Layer* best = nullptr;
  for (const Layer& layer : kLayers) {
    if (path.starts_with(layer.prefix) && (!best || layer.prefix.size() > best->prefix.size())) best = &layer;
  }
  return best;
}

// The folder a file belongs to for the two-way check: its layer's prefix and one more level.
std::string FolderOf(const std::string& path) {
  // The path must lie in a layer, as the result is used without a check. Callers see to that:
  // ProjectIncludes drops other including files, and the two-way test skips other targets.
  const Layer* layer = LayerOf(path);
  const std::string rest = path.substr(layer->prefix.size());
  // "foundation/xml/xml_document.h" gives "foundation/xml", while "molvo/list.h" has no further
  // level and gives "molvo/".
  const auto slash = rest.find('/');
  return layer->prefix + (slash == std::string::npos ? std::string() : rest.substr(0, slash));
}

bool IsSource(const fs::path& path) {
  const std::string extension = path.extension().string();
  return extension == ".h" || extension == ".cpp" || extension == ".hpp" || extension == ".c";
}

struct Include {
  std::string from;
  std::string to;
};

// Scans line by line without preprocessing, so an include inside an inactive #if block counts as
// well.
std::vector<Include> ProjectIncludes(const fs::path& root) {
  static const std::regex includeLine(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<Include> includes;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    // generic_string writes forward slashes on each platform, as the prefixes need.
    const std::string relative = fs::relative(it->path(), root).generic_string();
    if (it->is_directory()) {
      const bool skip =
          relative.starts_with(".") || std::any_of(kOutside.begin(), kOutside.end(), [&](const std::string& outside) {
            // A directory's path has no closing slash, so "tests" matches "tests/" only through
            // the second comparison. "build" is listed without one and so also covers names such
            // as "build-debug".
            return relative.starts_with(outside) || relative + "/" == outside;
          });
      // Without this the iterator would descend into the skipped folder on its next step.
      if (skip) it.disable_recursion_pending();
      continue;
    }
    if (!IsSource(it->path()) || !LayerOf(relative)) continue;
    std::ifstream file(it->path());
    std::string line;
    std::smatch match;
    while (std::getline(file, line)) {
      // Quoted names are looked up from the source root alone; a name that is no file there is not
      // recorded.
      if (std::regex_search(line, match, includeLine) && fs::exists(root / match[1].str())) {
        includes.push_back({relative, match[1].str()});
      }
    }
  }
  return includes;
}

class IncludeLayers : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* source = std::getenv("LUMVIK_SOURCE_DIR");
    // Has to stop the set-up here, since a path cannot be built from a null pointer.
    ASSERT_NE(source, nullptr);
    includes_ = ProjectIncludes(source);
    // A wrong folder would yield few or no includes, and the checks would then pass over nothing.
    ASSERT_GT(includes_.size(), 100u);
  }
  std::vector<Include> includes_;
};

TEST_F(IncludeLayers, EveryIncludedFileBelongsToALayer) {
  for (const Include& include : includes_) {
    EXPECT_NE(LayerOf(include.to), nullptr) << include.from << " includes " << include.to << ", which is in no layer";
  }
}

TEST_F(IncludeLayers, NoIncludeRunsUpward) {
  for (const Include& include : includes_) {
    const Layer* to = LayerOf(include.to);
    // Targets without a layer are reported by the test above, so they are passed over here.
    if (!to) continue;
    EXPECT_LE(to->rank, LayerOf(include.from)->rank)
        << include.from << " (" << LayerOf(include.from)->prefix << ") includes " << include.to << " (" << to->prefix
        << "), a higher layer";
  }
}

TEST_F(IncludeLayers, NoTwoFoldersIncludeEachOther) {
  std::map<std::string, std::set<std::string>> uses;
  std::map<std::pair<std::string, std::string>, std::string> example;
  for (const Include& include : includes_) {
    if (!LayerOf(include.to)) continue;
    const std::string from = FolderOf(include.from);
    const std::string to = FolderOf(include.to);
    if (from == to) continue;
    uses[from].insert(to);
    // emplace keeps the first include found for a pair, which is enough to show in the message.
    example.emplace(std::pair(from, to), include.from + " -> " + include.to);
  }
  for (const auto& [from, targets] : uses) {
    for (const std::string& to : targets) {
      // The order test reports each pair once instead of twice. uses[to] may add an empty entry
      // during the loop, which leaves the iterators of a std::map valid.
      if (from < to && uses[to].contains(from)) {
        ADD_FAILURE() << from << " and " << to << " include each other: " << example[{from, to}] << "; "
                      << example[{to, from}];
      }
    }
  }
}

}  // namespace
