// The classes of every module of the program's list are the same whatever
// else is open: each module is opened alone in a fresh process (after the
// core module, which every state opens), and each class it defines must look
// exactly as it does once every module is open, in list order and in reverse:
// the same script name, every base defined, every member of a base reachable,
// and one read-only text for each class.
// A fresh process is needed because classes are defined once per process.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/binding/binding.h"
#include "foundation/binding/runtime.h"
#include "platform/lua/state.h"
#include "programs/lumvik/script_module_list.h"
#include "services/machine_status/registryvalue/registryvalue.h"
#include "services/machine_status/status/machine_status.h"

namespace {

using Lumvik::ModuleScope;
using Lumvik::ScriptModule;

// Type record (by address: the same in every child) -> how its class looks.
using Shapes = std::map<std::string, std::string>;

void AddMembers(const swig_lua_class* cls, std::set<std::string>& members, std::vector<std::string>& bases) {
  for (swig_lua_class* const* base = cls->bases; base && *base; ++base) {
    bases.push_back((*base)->name ? (*base)->name : "(no class)");  // an interface scripts only convert to
    AddMembers(*base, members, bases);
  }
  for (const swig_lua_method* m = cls->methods; m && m->name; ++m) members.insert(m->name);
  for (const swig_lua_attribute* a = cls->attributes; a && a->name; ++a) members.insert(std::string(".") + a->name);
}

std::string Shape(const swig_type_info* type) {
  std::ostringstream shape;
  shape << (type->str ? type->str : "(unnamed)") << " class ";
  const swig_lua_class* cls = type->clientdata;
  if (!cls) return shape.str() + "(none)";
  std::set<std::string> members;
  std::vector<std::string> bases;
  AddMembers(cls, members, bases);
  std::sort(bases.begin(), bases.end());
  shape << cls->name << " bases";
  for (const std::string& base : bases) shape << ' ' << base;
  shape << " members";
  for (const std::string& member : members) shape << ' ' << member;
  return shape.str();
}

void AddShape(Shapes& shapes, const swig_type_info* type) {
  char key[32];
  std::snprintf(key, sizeof key, "%p", static_cast<const void*>(type));
  shapes[key] = Shape(type);
}

// The modules opened in L: the runtime's ring of loaded modules.
std::vector<const swigrt::ModuleDefinition*> LoadedModules(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, "swig_runtime_data_type_pointer3");
  const auto* loaded = static_cast<const std::vector<const swigrt::ModuleDefinition*>*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return loaded ? *loaded : std::vector<const swigrt::ModuleDefinition*>{};
}

// The shapes of the classes of every module opened in L, and of the shared
// classes that are defined, which modules use without listing them.
Shapes ShapesOfOpenModules(lua_State* L) {
  using Lumvik::Services::RegistryValue;
  Shapes shapes;
  for (const swig_type_info* shared :
       {swigrt::TypeOf<RegistryValue<BString>>(), swigrt::TypeOf<RegistryValue<unsigned int>>(),
        swigrt::TypeOf<Lumvik::Services::MachineStatus>()}) {
    if (shared->clientdata) AddShape(shapes, shared);
  }
  for (const swigrt::ModuleDefinition* module : LoadedModules(L)) {
    for (const swig_type_info* type : module->types) AddShape(shapes, type);
  }
  return shapes;
}

bool HasReadOnlyAttribute(const swig_lua_class* cls) {
  for (const swig_lua_attribute* a = cls && cls->attributes ? cls->attributes : nullptr; a && a->name; ++a) {
    if (!a->setmethod || a->setmethod == swigrt::ReadOnlySetter) return true;
  }
  return false;
}

// An error line for each class with read-only attributes that modules of
// both read-only texts list: what assigning one raises would depend on the
// order in which modules open.
std::string ReadOnlyTextConflicts(lua_State* L) {
  std::map<const swig_lua_class*, std::set<swigrt::ReadOnlyAssignment>> texts;
  for (const swigrt::ModuleDefinition* module : LoadedModules(L)) {
    for (const swig_type_info* type : module->types) {
      if (HasReadOnlyAttribute(type->clientdata)) texts[type->clientdata].insert(module->readOnlyAssignment);
    }
  }
  std::string out;
  for (const auto& [cls, kinds] : texts) {
    if (kinds.size() > 1) out += std::string("!") + cls->name + " is listed by modules of both read-only texts\n";
  }
  return out;
}

// Opens the core module and then `required` in a new state of a child
// process; the shapes of the classes of what opened, and the first error.
struct Opened {
  Shapes shapes;
  std::string error;
};
Opened OpenInFreshProcess(const std::vector<const char*>& required) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {{}, "no pipe"};
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    lua_State* L = CreateLuaState();
    Lumvik::ShellScriptModules().Register(L);
    std::string out;
    for (const char* name : required) {
      lua_getglobal(L, "require");
      lua_pushstring(L, name);
      if (lua_pcall(L, 1, 0, 0) != 0) out += std::string("!") + name + ": " + lua_tostring(L, -1) + "\n";
    }
    out += ReadOnlyTextConflicts(L);
    for (const auto& [key, shape] : ShapesOfOpenModules(L)) out += key + "\t" + shape + "\n";
    for (std::size_t written = 0; written < out.size();) {
      const ssize_t n = write(pipeEnds[1], out.data() + written, out.size() - written);
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    _exit(0);  // the state stays open: the child only reports
  }
  close(pipeEnds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  Opened opened;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) opened.error = "the child process failed";
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("!")) {
      if (opened.error.empty()) opened.error = line.substr(1);
      continue;
    }
    const std::size_t tab = line.find('\t');
    opened.shapes[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return opened;
}

std::vector<const char*> PreloadedModules() {
  std::vector<const char*> names;
  for (const ScriptModule& module : Lumvik::ShellScriptModules().All()) {
    if (module.scope == ModuleScope::Preload) names.push_back(module.name);
  }
  return names;
}

TEST(ScriptModuleClassesTest, EachModuleAloneDefinesItsClassesAsWhenAllAreOpenInEitherOrder) {
  std::vector<const char*> names = PreloadedModules();
  const Opened forward = OpenInFreshProcess(names);
  std::reverse(names.begin(), names.end());
  const Opened backward = OpenInFreshProcess(names);
  ASSERT_EQ(forward.error, "");
  ASSERT_EQ(backward.error, "");
  ASSERT_FALSE(forward.shapes.empty());
  EXPECT_EQ(forward.shapes, backward.shapes);
  for (const char* name : names) {
    const Opened alone = OpenInFreshProcess({name});
    EXPECT_EQ(alone.error, "") << name;
    for (const auto& [key, shape] : alone.shapes) {
      const auto all = forward.shapes.find(key);
      ASSERT_NE(all, forward.shapes.end()) << name;
      EXPECT_EQ(shape, all->second) << name << " opened alone";
    }
  }
}

// The parts of a shape: its script class name, its bases and its members.
struct ShapeParts {
  std::string name;
  std::set<std::string> bases;
  std::set<std::string> members;
};
ShapeParts PartsOf(const std::string& shape) {
  ShapeParts parts;
  std::istringstream words(shape.substr(shape.find(" class ") + 7));
  std::set<std::string>* into = nullptr;
  for (std::string word; words >> word;) {
    if (word == "bases") {
      into = &parts.bases;
    } else if (word == "members") {
      into = &parts.members;
    } else if (into) {
      into->insert(word);
    } else {
      parts.name = word;
    }
  }
  return parts;
}

TEST(ScriptModuleClassesTest, EveryCollectionCountsAndTheHoldersAndPropertyListsHaveTheirNames) {
  const Opened all = OpenInFreshProcess(PreloadedModules());
  ASSERT_EQ(all.error, "");
  std::map<std::string, ShapeParts> byName;
  int collections = 0;
  for (const auto& [key, shape] : all.shapes) {
    ShapeParts parts = PartsOf(shape);
    if (parts.bases.count("ICollectionNotify")) {
      ++collections;
      EXPECT_TRUE(parts.members.count("GetCount")) << parts.name;
    }
    byName[parts.name] = std::move(parts);
  }
  EXPECT_GT(collections, 40);
  for (const char* counted : {"ProgramItemCollection", "IQueryResultMusicInfo", "IQueryResultPoomContact",
                              "MailQueryResult", "MessageThreader"}) {
    ASSERT_TRUE(byName.count(counted)) << counted;
    EXPECT_TRUE(byName[counted].members.count("GetCount")) << counted;
  }
  for (const char* holder : {"out_paramIListItemp_2", "out_paramVector3_2", "out_paramVector3F_2"}) {
    ASSERT_TRUE(byName.count(holder)) << holder;
    EXPECT_EQ(byName[holder].members, (std::set<std::string>{"get", "set", ".value"})) << holder;
  }
  ASSERT_TRUE(byName.count("simpleptrcollection_contactproperty"));
  for (const char* member : {"GetCount", "GetItem", "AddItem"}) {
    EXPECT_TRUE(byName["simpleptrcollection_contactproperty"].members.count(member)) << member;
  }
  EXPECT_TRUE(byName["ContactPropertyCollection"].bases.count("simpleptrcollection_contactproperty"));
}

}  // namespace
