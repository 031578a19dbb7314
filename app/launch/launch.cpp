/*
 * Brings the application from a bare window to a running shell in a fixed order. The page
 * description is applied first, since the navigation, dialog manager and preload images that later
 * steps read from the application come from it. The stage is initialised and the start movie's
 * file checked before the movie is created, and the movie is given to the application before
 * anything that asks the application for it. A failed configuration, stage or movie load throws, a
 * bad start movie file ends the process, and a page's referenced movie that fails is only logged.
 */
#include "app/launch/launch.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/config/application_configuration.h"
#include "app/config/program_folder.h"
#include "app/dialogs/dialog_manager.h"
#include "app/dialogs/dialog_objects.h"
#include "app/launch/movie_file_trailer.h"
#include "app/launch/shell_movie.h"
#include "app/navigation/navigation.h"
#include "app/navigation/navigation_objects.h"
#include "app/pages/page.h"
#include "app/pages/page_objects.h"
#include "foundation/filestream/file_stream.h"
#include "foundation/log/log_line.h"
#include "molvo/texture.h"
#include "platform/device/device_path.h"
#include "platform/text/utf.h"
#include "platform/windows/remote.h"

namespace Lumvik {

namespace {

// Process-wide: pages keep a reference to it until the process ends.
IPageHost& PageHostFor(Application& application, const ScriptModules& modules) {
  // Allocated once and never deleted, so no static destructor takes it away from pages at exit.
  // Only the first call's arguments count; later calls return the same host whatever they pass.
  static ShellPageHost* host = new ShellPageHost(application, modules);
  return *host;
}

// A start movie that cannot be opened is missing; one that opens but fails the check is damaged.
const char* StartMovieFault(const BString& path) {
  // Called after the trailer check has failed, and opens the file a second time just to tell the
  // two causes apart.
  FileStream file;
  return file.Open(path.text()) ? "is damaged (its trailer does not match)" : "cannot be opened";
}

[[noreturn]] void EndProcessForBadStartMovie(Application& application, const BString& path) {
  const std::string utf8Path = text::Utf16ToUtf8(path.view());
  const char* fault = StartMovieFault(path);
  LogLine(application.GetScopedLog(u"lumvikmain"), 3, "The start movie ", fault, ": ", path.view());
  std::fprintf(stderr, "lumvik: the start movie %s: %s\n", fault, utf8Path.c_str());
  // Flushed by hand, since std::_Exit need not write out buffered streams.
  std::fflush(stderr);
  win::remote::RemovePublishedSockets();  // _Exit runs no exit steps
  std::_Exit(kBadStartMovieExitCode);
}

// The file a device location names, as the user finds it (its device path when it maps to none).
std::string ShownFile(const calvane::URL& location) {
  const BString path = location.ToString();
  const std::optional<std::filesystem::path> file = device::MapPath(path.view());
  return file ? file->string() : text::Utf16ToUtf8(path.view());
}

void LoadPageDescription(Application& application, const ScriptModules& modules) {
  ApplicationConfiguration configuration;
  const calvane::URL location = ResolveAgainstProgramFolder(calvane::URL(u"lumvik.xml"));
  if (!configuration.Load(location)) {
    throw std::runtime_error("Application::Launch could not load the configuration file. " + ShownFile(location) + " " +
                             configuration.Problem());
  }
  // The object kinds are registered before Apply, which uses the factory to build what the
  // description names. Dialogs and pages share one page host.
  ConfiguredObjectFactory factory;
  RegisterNavigationObjects(factory);
  RegisterDialogObjects(factory, PageHostFor(application, modules));
  RegisterPageObjects(factory, PageHostFor(application, modules));
  configuration.Apply(application, factory);
}

void InitializeStage(Application& application) {
  if (!application.GetHWND())
    throw std::runtime_error("Application::Launch HWND is null, SetHWND must be called first");
  application.SetDisplayEscape(true);
  const bool initialized = application.GetStage().Initialize(application.GetHWND());
  // Cleared before the result is tested, so the flag does not stay set when a failed
  // initialisation throws below.
  application.SetDisplayEscape(false);
  if (!initialized) throw std::runtime_error("Molvo stage initialize failed");
}

void CheckStartMovie(Application& application) {
  // The query is dropped because the check needs a plain file path. The extension must stand after
  // the first character; a path that begins with ".molvo" is not checked. The file is opened only
  // when the extension was found.
  const BString path = ResolveIfRelative(application.GetStartLocation()).ToString(calvane::URL::kNoQuery);
  if (path.find(u".molvo") > 0 && !VerifyMovieFileTrailer(path)) EndProcessForBadStartMovie(application, path);
}

// Dereferences the application's movie, so it may be called only after SetMovie.
ShellContext ShellContextOf(Application& application) {
  return {*application.GetMovie(), application.GetLogManager(), application.GetHWND(), application.GetDispatcher()};
}

}  // namespace

molvo::Ref<molvo::Movie> ShellPageHost::CreateReferencedMovie(const calvane::URL& location) {
  molvo::Ref<molvo::Movie> movie;
  const MovieSetup setup{m_Application.GetHWND(), &m_Application, &m_Modules};
  // CreateMovie fills `movie` even when loading fails, so failure returns an explicit empty
  // reference instead of a movie that holds no content. The `true` is the library flag, which the
  // start movie passes as false.
  if (!CreateMovie(setup, location, true, movie)) return {};
  return movie;
}

// Needs the application's movie to be set. GetLibrary is called for its effect and its result is
// dropped. The try block surrounds a single reference, so one failure skips neither the page's
// other references nor the remaining pages.
void AttachComponentReferences(Application& application, PageGroup& group) {
  for (const auto& [name, child] : group.GetGroups().Items()) AttachComponentReferences(application, *child);
  for (const auto& [name, page] : group.GetPages().Items()) {
    for (const auto& [component, reference] : page->GetComponentReferences().Items()) {
      try {
        reference->GetLibrary(*application.GetMovie());
      } catch (const std::exception& error) {
        // The shell starts without it; navigating to the page logs the failure again.
        LogLine(application.GetScopedLog(u"lumvikmain"), 3, "The page ", page->GetLocation().ToString(),
                " cannot show its movie ", reference->GetMolvoPath().ToString(), ": ", error.what());
      }
    }
  }
}

StartedModules Launch(Application& application, const ScriptModules& modules) {
  LoadPageDescription(application, modules);
  InitializeStage(application);
  CheckStartMovie(application);

  molvo::Ref<molvo::Movie> movie;
  const MovieSetup setup{application.GetHWND(), &application, &modules};
  if (!CreateMovie(setup, application.GetStartLocation(), false, movie)) {
    throw std::runtime_error("Application::Launch could not create Lumvik.kv movie");
  }
  // Must come before AttachComponentReferences and ShellContextOf, which both dereference the
  // application's movie.
  application.SetMovie(movie);

  // Navigation, its top-level page group and the dialog manager may each be null, in which case
  // their steps are skipped. OnNavigate is connected before the movie is handed over, so a
  // navigation from then on reaches the application.
  if (Navigation* navigation = application.GetNavigation()) {
    navigation->OnNavigate.ConnectMember(&application, &Application::OnNavigate);
    navigation->SetMovie(movie);
  }
  if (DialogManager* dialogs = application.GetDialogManager()) dialogs->SetMovie(movie);
  application.EnableBroadcastMessages();
  if (Navigation* navigation = application.GetNavigation()) {
    if (PageGroup* topLevel = navigation->GetTopLevelPageGroup()) AttachComponentReferences(application, *topLevel);
  }
  for (const auto& image : application.GetPreloadImages()) {
    molvo::ResourceCache::Instance().AddPersistentTexture(image->GetPath().ToString());
  }
  // Made last, so the start steps find the movie, navigation and dialogs in place. The object is
  // built directly in the caller's variable and cannot be copied, so the steps run once; a caller
  // that drops it runs the stop steps at once.
  return StartedModules(modules, ShellContextOf(application));
}

}  // namespace Lumvik
