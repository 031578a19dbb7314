// File operations and the io constants as page scripts see them.
#include "foundation/binding/binding.h"
#include "platform/lua/guard.h"
#include "services/io/file_operation.h"
#include "swig/io/io_module.h"

namespace Lumvik::Bindings {

namespace {

using IO::FileOperation;
using swigrt::Class;

// The script classes of the two constant families: names without members.
struct TaskPriority {};
struct EncoderType {};

std::vector<swigrt::Constant> IoConstants() {
  return {
      {"TaskPriority_TimeCritical", 0}, {"TaskPriority_Highest", 1},    {"TaskPriority_AboveNormal", 2},
      {"TaskPriority_Normal", 3},       {"TaskPriority_BelowNormal", 4}, {"TaskPriority_Lowest", 5},
      {"TaskPriority_AboveIdle", 6},    {"TaskPriority_Idle", 7},        {"EncoderType_BMP", 0},
      {"EncoderType_JPEG", 1},          {"EncoderType_GIF", 2},          {"EncoderType_TIFF", 3},
      {"EncoderType_PNG", 4},
  };
}

void DefineFileOperation() {
  Class<FileOperation>("FileOperation", "Lumvik::IO::FileOperation *")
      .Constructor(swigrt::Construct<FileOperation>)
      .Method<&FileOperation::FindFile>("FindFile")
      .Method<&FileOperation::DelDir>("DelDir")
      .Method<&FileOperation::DelFile>("DelFile")
      .Method<&FileOperation::Move>("Move")
      .Method<&FileOperation::FileSize>("FileSize");
}

const swigrt::ModuleDefinition& IoModule() {
  static const swigrt::ModuleDefinition module = [] {
    DefineFileOperation();
    return swigrt::ModuleDefinition{"io_svc",
                                    {swigrt::Enumeration<TaskPriority>("TaskPriority", "TaskPriority *"),
                                     swigrt::Enumeration<EncoderType>("EncoderType", "EncoderType *"),
                                     swigrt::TypeOf<FileOperation>()},
                                    {},
                                    IoConstants()};
  }();
  return module;
}

int OpenModule(lua_State* L) { return swigrt::OpenModule(L, IoModule()); }

}  // namespace

int OpenIo(lua_State* L) { return LuaGuarded<OpenModule>(L); }

}  // namespace Lumvik::Bindings
