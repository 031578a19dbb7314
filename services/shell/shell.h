// Lumvik::Services::Shell: leaving the home screen for the phone's own
// programs: a named place (ShellLocation: the clock, a calendar view, the
// mail composer, the dialer, a settings page, ...), any program or document
// with a command line, the message composer with its fields filled in, the
// picture picker, and the question whether a protected file may be shown.
//
// Before every start the shell asks for 2 MB of free program memory and
// fires OnNavigateTo with the location (0 for a custom program), so scripts
// can animate the home screen away. Programs start through platform/process
// and never wait; a start that fails is not reported. Values that scripts
// put into the composer's fields travel as single arguments, so no quote
// or blank in them can add an option. Logs go to the host's logger ("Shell").
//
// Static: one shell per process. UI thread only.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "foundation/log/scoped_log.h"
#include "foundation/script/event.h"
#include "foundation/string/bstring.h"
#include "platform/windows/types.h"

namespace Lumvik::Services {

enum ShellLocation : std::int32_t {
  ShellLocation_Custom = 0,
  ShellLocation_Clock,
  ShellLocation_Alarm,
  ShellLocation_CalendarAgendaView,
  ShellLocation_CalendarDayView,
  ShellLocation_CalendarWeekView,
  ShellLocation_CalendarMonthView,
  ShellLocation_CalendarYearView,
  ShellLocation_VoiceMail,
  ShellLocation_Email,
  ShellLocation_EmailCreateMessage,
  ShellLocation_EmailAddAccount,
  ShellLocation_EmailNewMessage,
  ShellLocation_EmailReadMessage,
  ShellLocation_Messaging,
  ShellLocation_MessagingComposeSMS,
  ShellLocation_MessagingReadMessage,
  ShellLocation_MissedCallLog,
  ShellLocation_WiFi,
  ShellLocation_Dialer,
  ShellLocation_PhoneSettings,
  ShellLocation_Bluetooth,
  ShellLocation_Sound,
  ShellLocation_Settings,
  ShellLocation_NewContact,
  ShellLocation_ContactList,
  ShellLocation_Opera,
  ShellLocation_Album,
  ShellLocation_Camera,
  ShellLocation_SIMManager,
  ShellLocation_Sonvek,
  ShellLocation_MuteExe,
};

// The name of a location ("Clock"); "unknown" outside 0 to 31.
const char16_t* ShellLocationName(std::int32_t location);

class Shell {
 public:
  static constexpr std::uint32_t kFreeMemoryRequest = 2 * 1024 * 1024;

  // Where the shell logs and the window that owns what it opens; the
  // application sets it before scripts run.
  static void SetHost(boost::intrusive_ptr<Log::IScopedLog> log, win::HWND owner);

  static void NavigateTo(std::int32_t location, const BString& commandLine);
  // "ShellLocation::<name>" runs that location (exact names, EmailNewMessage
  // not among them); other text naming "ShellLocation::" does nothing; any
  // other text is a program or document started with the command line.
  static void NavigateTo(const BString& application, const BString& commandLine);
  static void ComposeMessage(const BString& service, const BString& to, const BString& subject, const BString& text);
  // The chosen file's path, or empty text when cancelled, failed or (with
  // `checkRights`) not allowed to be shown.
  static BString PickPicture(bool checkRights, const BString& initialFolder);
  static bool HaveDRMRightsToFile(const BString& path, bool allowPrompt);

  // Fired with the location before each start; lives until exit.
  static calvane::event<void(std::int32_t)>& OnNavigateTo();
};

}  // namespace Lumvik::Services
