// Launch: turns the application, once it has its window, into a running
// home screen.
//
// Launch reads "lumvik.xml" next to the program file, builds the navigation,
// the dialog manager, the pages and the preload images from it, initialises
// the engine stage on the window, checks the start movie's trailer, creates
// and loads the start movie (shell_movie.h), hands it to navigation and
// dialogs, brings every page's referenced movies into it, keeps the
// preload textures resident, warms the contacts store with one favourites
// query (a store that cannot open is logged on "Contacts" and the shell runs
// on) and runs the script modules' start steps with the shell's context (the
// application's movie, log manager, window and Dispatcher). It hands back the
// started modules, whose end at shut-down runs their stop steps.
// Every movie it makes gets the given script modules, which must outlive
// the movies (the program's list lives until the process ends).
//
// Failures throw std::runtime_error with these messages:
//  - "Application::Launch could not load the configuration file.", then the
//    file and why it could not be read (ApplicationConfiguration::Problem)
//  - "Application::Launch HWND is null, SetHWND must be called first"
//  - "Molvo stage initialize failed"
//  - "Application::Launch could not create Lumvik.kv movie"
// A ".molvo" start movie that is missing or whose trailer does not match ends the process at
// once with kBadStartMovieExitCode after a line on "lumvikmain" (level 3) and
// on standard error.
//
// Launch runs once, on the UI thread. The page host it creates lives until
// the process ends.
#pragma once

#include "app/application/application.h"
#include "app/launch/script_modules.h"
#include "app/pages/page_group.h"
#include "app/pages/page_host.h"

namespace Lumvik {

inline constexpr int kBadStartMovieExitCode = 2;

StartedModules Launch(Application& application, const ScriptModules& modules);

// Brings the referenced movies of every page of `group` (child groups first)
// into the application's movie. A movie that cannot be loaded is logged at
// level 3 under "lumvikmain" and skipped: the shell shows what it can.
void AttachComponentReferences(Application& application, PageGroup& group);

// The page host of the application's pages: its store, its localization and
// movies made like the start movie, with the library flag.
class ShellPageHost final : public IPageHost {
 public:
  ShellPageHost(Application& application, const ScriptModules& modules)
      : m_Application(application), m_Modules(modules) {}
  Services::StorePtr GetStore() override { return m_Application.GetStore(); }
  BString LocalizeText(const BString& text) override { return m_Application.LocalizeText(text); }
  molvo::Ref<molvo::Movie> CreateReferencedMovie(const calvane::URL& location) override;

 private:
  Application& m_Application;
  const ScriptModules& m_Modules;
};

}  // namespace Lumvik
