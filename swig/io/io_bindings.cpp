// The io tasks, file operations and the io constants as page scripts see them.
#include "foundation/binding/binding.h"
#include "foundation/binding/constant_table.h"
#include "foundation/binding/out_param_class.h"
#include "molvo_base/types.h"
#include "platform/lua/guard.h"
#include "services/io/async_image_factory_loader.h"
#include "services/io/async_image_loader.h"
#include "services/io/file_operation.h"
#include "services/io/image_loader_pool.h"
#include "swig/io/io_module.h"

namespace Lumvik::Bindings {

namespace {

using IO::AsyncImageFactoryLoader;
using IO::AsyncImageLoader;
using IO::AsyncTask;
using IO::FileOperation;
using swigrt::Class;

// The script classes of the two constant families: names without members.
struct TaskPriority {};
// Like TaskPriority, this exists only as a distinct C++ type to hang a script class on; the
// numbers scripts use come from IoConstants.
struct EncoderType {};

// --- tasks ---
// A new task; the script holds one reference, dropped when its object is collected.
template <class Task>
int NewTask(lua_State* L) {
  swigrt::PushCounted(L, new Task);
  // Tells Lua that one result, the object just pushed, is on the stack.
  return 1;
}

void DefineAsyncTask() {
  // A bare task has no constructor, so scripts make one of the derived loaders. The priority is
  // offered both as a method pair and as a property, and both routes run the same two functions.
  Class<AsyncTask>("AsyncTask", "Lumvik::IO::AsyncTask *")
      .Method<&AsyncTask::Cancel>("Cancel")
      .Method<&AsyncTask::IsRunning>("IsRunning")
      .Method<&AsyncTask::GetPriority>("GetPriority")
      .Method<&AsyncTask::SetPriority>("SetPriority")
      .Property<&AsyncTask::GetPriority, &AsyncTask::SetPriority>("Priority")
      .Event<&AsyncTask::OnComplete>("OnComplete");
}

// --- AsyncImageLoader ---
bool BeginLoad(AsyncImageLoader& loader, const BString& path) { return loader.BeginLoadFile(path, false, false); }
// Leaves `resize` false; only the four-argument form can turn it on.
bool BeginLoadRescaled(AsyncImageLoader& loader, const BString& path, bool rescale) {
  return loader.BeginLoadFile(path, rescale, false);
}
bool BeginLoadFitted(AsyncImageLoader& loader, const BString& path, bool rescale, bool resize) {
  return loader.BeginLoadFile(path, rescale, resize);
}
// (path [, rescale [, resize]]): the flags must be booleans when given.
int BeginLoadFile(lua_State* L) {
  // The count includes the loader at index 1, so the path is at index 2 and the flags start at
  // index 3. loader:BeginLoadFile(path, true) gives a count of 3.
  const int count = lua_gettop(L);
  bool flagsAreBooleans = true;
  // With no flags given the loop does not run and the check stays true. A nil or a number in a
  // flag's place fails it, since lua_isboolean accepts only true and false.
  for (int index = 3; index <= count; ++index) flagsAreBooleans = flagsAreBooleans && lua_isboolean(L, index);
  // Rejects wrong types before the dispatch, which chooses by count alone. lua_isstring also
  // accepts a number as the path. A call without a path has a count of 1, passes this test and is
  // left to the dispatch, whose table has no entry for 1.
  if (!flagsAreBooleans || (count >= 2 && !lua_isstring(L, 2))) {
    swigrt::ThrowNoMatchingOverload("AsyncImageLoader_BeginLoadFile");
  }
  return swigrt::DispatchByCount(L, "AsyncImageLoader_BeginLoadFile",
                                 {{2, swigrt::MethodWrapper<AsyncImageLoader, BeginLoad>},
                                  {3, swigrt::MethodWrapper<AsyncImageLoader, BeginLoadRescaled>},
                                  {4, swigrt::MethodWrapper<AsyncImageLoader, BeginLoadFitted>}});
}
// The loader's own image; its script object keeps the loader alive.
swigrt::Dependent<molvo::Image> GetImage(AsyncImageLoader& loader) { return {&loader.GetImage()}; }
// A copy owned by the script.
molvo::RectF GetTextureCoords(AsyncImageLoader& loader) {
  // This is a reference into the loader, so the four edges are copied out below; a later change to
  // the loader's coordinates does not reach a rectangle the script already has.
  const IO::TextureCoords& coords = loader.GetTextureCoords();
  return {coords.left, coords.top, coords.right, coords.bottom};
}

void DefineAsyncImageLoader() {
  // `Image` and `TextureCoords` run the same functions as their Get methods. They are read-only:
  // the loader fills them and a script cannot assign them.
  Class<AsyncImageLoader>("AsyncImageLoader", "Lumvik::IO::AsyncImageLoader *")
      .BaseClass<AsyncTask>()
      .Constructor(swigrt::FunctionWrapper<NewTask<AsyncImageLoader>>)
      .Method<BeginLoadFile>("BeginLoadFile")
      .Method<GetImage>("GetImage")
      .ReadOnly<GetImage>("Image")
      .Method<GetTextureCoords>("GetTextureCoords")
      .ReadOnly<GetTextureCoords>("TextureCoords")
      .Method<&AsyncImageLoader::GetUseImagingFactory>("GetUseImagingFactory")
      .Method<&AsyncImageLoader::SetUseImagingFactory>("SetUseImagingFactory")
      .Property<&AsyncImageLoader::GetUseImagingFactory, &AsyncImageLoader::SetUseImagingFactory>("UseImagingFactory");
}

void DefineAsyncImageFactoryLoader() {
  Class<AsyncImageFactoryLoader>("AsyncImageFactoryLoader", "Lumvik::IO::AsyncImageFactoryLoader *")
      .BaseClass<AsyncTask>()
      .Constructor(swigrt::FunctionWrapper<NewTask<AsyncImageFactoryLoader>>)
      .Method<&AsyncImageFactoryLoader::ResizeImage>("ResizeImage")
      .Method<&AsyncImageFactoryLoader::GetQuality>("GetQuality")
      .Method<&AsyncImageFactoryLoader::SetQuality>("SetQuality")
      .Property<&AsyncImageFactoryLoader::GetQuality, &AsyncImageFactoryLoader::SetQuality>("Quality");
}

// These numbers are written out here rather than taken from an enumeration, so they must be kept
// in step by hand with what the tasks accept. Priorities run from 0 for TimeCritical to 7 for
// Idle, so a smaller number is more urgent, and AboveIdle at 6 comes after Lowest at 5.
swigrt::ConstantTable IoConstants() {
  return {
      {"TaskPriority",
       {{"TimeCritical", 0},
        {"Highest", 1},
        {"AboveNormal", 2},
        {"Normal", 3},
        {"BelowNormal", 4},
        {"Lowest", 5},
        {"AboveIdle", 6},
        {"Idle", 7}}},
      {"EncoderType", {{"BMP", 0}, {"JPEG", 1}, {"GIF", 2}, {"TIFF", 3}, {"PNG", 4}}},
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
    DefineAsyncTask();
    DefineAsyncImageLoader();
    DefineAsyncImageFactoryLoader();
    DefineFileOperation();
    // Unlike the four classes defined just above, the two constant families and the boolean holder
    // are registered inside the list itself, as these calls also return the type.
    return swigrt::ModuleDefinition{
        "io_svc",
        {swigrt::Enumeration<TaskPriority>("TaskPriority", "TaskPriority *"),
         swigrt::Enumeration<EncoderType>("EncoderType", "EncoderType *"), swigrt::TypeOf<AsyncTask>(),
         swigrt::TypeOf<AsyncImageLoader>(), swigrt::TypeOf<AsyncImageFactoryLoader>(), swigrt::TypeOf<FileOperation>(),
         swigrt::OutParamClass<bool>("out_param_bool", "out_param<bool > *")},
        {},
        swigrt::ConstantsOf(IoConstants())};
  }();
  return module;
}

int OpenModule(lua_State* L) { return swigrt::OpenModule(L, IoModule()); }

}  // namespace

int OpenIo(lua_State* L) { return LuaGuarded<OpenModule>(L); }

// Takes the shell context only to match the module's start step and does not use it. The pool is a
// single shared instance, so the stop step below acts on the same one.
void StartImageLoaderPool(const ShellContext&) { IO::ImageLoaderPool::Instance().Start(); }
void StopImageLoaderPool(const ShellContext&) { IO::ImageLoaderPool::Instance().Stop(); }

}  // namespace Lumvik::Bindings
