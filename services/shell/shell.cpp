/*
 * Opens device applications, mail views and the picture picker on request. A numbered location
 * goes through Launch, which tries the program table first and then a switch for those that need a
 * window message, a system call or a mail account choice; other application names go to
 * ShellExecuteEx. Navigation and message composing run PrepareLaunch first, so listeners hear of
 * the move before anything starts. Log and owner window come from one process-wide Host that
 * SetHost replaces.
 */
#include "services/shell/shell.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "foundation/log/log_line.h"
#include "foundation/registry/registry_key.h"
#include "platform/clock/clock.h"
#include "platform/device/device_path.h"
#include "platform/imaging/protected_files.h"
#include "platform/mapi/message_stores.h"
#include "platform/phone/phone.h"
#include "platform/process/process.h"
#include "platform/shell/shell_library.h"
#include "platform/text/case.h"
#include "platform/windows/queue.h"
#include "platform/windows/window.h"

namespace Lumvik::Services {

namespace {

// Sizes kNames and bounds the name lookups, so it must move along when a location is added after
// MuteExe.
constexpr std::int32_t kLastLocation = ShellLocation_MuteExe;
constexpr win::UINT WM_COMMAND = 273;
constexpr win::WPARAM kVoiceMailCommand = 32767;
constexpr win::UINT kTaskBarStartMenuMessage = 1146;
constexpr win::UINT kShowSettingsMessage = 1125;
// Counts the closing NUL, so the longest text that fits is 259 characters.
constexpr std::uint32_t kPathCharacters = 260;
constexpr std::uint32_t kRightToDisplay = 2;
constexpr std::uint32_t kNoPrompt = 1;

// Indexed by the location's number, so the order must match the enumeration. The compiler does not
// report a name left out: the entries after it shift and the last slot becomes null.
constexpr std::array<const char16_t*, kLastLocation + 1> kNames = {u"Custom",
                                                                   u"Clock",
                                                                   u"Alarm",
                                                                   u"CalendarAgendaView",
                                                                   u"CalendarDayView",
                                                                   u"CalendarWeekView",
                                                                   u"CalendarMonthView",
                                                                   u"CalendarYearView",
                                                                   u"VoiceMail",
                                                                   u"Email",
                                                                   u"EmailCreateMessage",
                                                                   u"EmailAddAccount",
                                                                   u"EmailNewMessage",
                                                                   u"EmailReadMessage",
                                                                   u"Messaging",
                                                                   u"MessagingComposeSMS",
                                                                   u"MessagingReadMessage",
                                                                   u"MissedCallLog",
                                                                   u"WiFi",
                                                                   u"Dialer",
                                                                   u"PhoneSettings",
                                                                   u"Bluetooth",
                                                                   u"Sound",
                                                                   u"Settings",
                                                                   u"NewContact",
                                                                   u"ContactList",
                                                                   u"Opera",
                                                                   u"Album",
                                                                   u"Camera",
                                                                   u"SIMManager",
                                                                   u"Sonvek",
                                                                   u"MuteExe"};

// A location started as a program with a fixed command line, or with the
// caller's text as its command line.
struct ProgramLaunch {
  std::int32_t location;
  const char16_t* program;
  const char16_t* commandLine;  // null: the caller's text
  std::uint32_t flags;
};

constexpr std::uint32_t kNewConsole = process::CREATE_NEW_CONSOLE;
// Launch searches this table before its switch, so a location listed here never reaches a case
// there.
constexpr ProgramLaunch kProgramLaunches[] = {
    {ShellLocation_Clock, u"ctlpnl.exe", u"cplmain.cpl,16,0", kNewConsole},
    {ShellLocation_Alarm, u"ctlpnl.exe", u"cplmain.cpl,16,1", kNewConsole},
    {ShellLocation_CalendarAgendaView, u"calendar.exe", u"-va", kNewConsole},
    {ShellLocation_CalendarDayView, u"calendar.exe", u"-vd", kNewConsole},
    {ShellLocation_CalendarWeekView, u"calendar.exe", u"-vw", kNewConsole},
    {ShellLocation_CalendarMonthView, u"calendar.exe", u"-vm", kNewConsole},
    {ShellLocation_CalendarYearView, u"calendar.exe", u"-vy", kNewConsole},
    {ShellLocation_EmailAddAccount, u"tmail.exe", u"-launchnewaccountwizard", kNewConsole},
    {ShellLocation_WiFi, u"WLANSettings.exe", u"", 0},
    {ShellLocation_Dialer, u"cprog.exe", u"", 0},
    {ShellLocation_PhoneSettings, u"ctlpnl.exe", u"cplmain.cpl,20", 0},
    {ShellLocation_Bluetooth, u"ctlpnl.exe", u"cplmain.cpl,23", 0},
    {ShellLocation_Sound, u"ctlpnl.exe", u"cplmain.cpl,9", 0},
    {ShellLocation_ContactList, u"poutlook.exe", u"contacts", 0},
    {ShellLocation_Opera, u"OperaL.exe", nullptr, 0},
    {ShellLocation_Album, u"QorAlbum.exe", nullptr, 0},
    {ShellLocation_Camera, u"Camera.exe", nullptr, 0},
    {ShellLocation_SIMManager, u"Cardell.exe", nullptr, 0},
    {ShellLocation_Sonvek, u"Sonvek.exe", nullptr, 0},
    {ShellLocation_MuteExe, u"Mute.exe", nullptr, 0},
};

constexpr const char16_t* kMailProgram = u"tmail.exe";
constexpr const char16_t* kMailSyncKey = u"{C6D47067-6E92-480E-B0FC-4BA82182FAC7}";

// Both members are empty until SetHost runs. The owner window is given to ShellExecuteEx, the
// picture picker and the DRM rights check.
struct Host {
  boost::intrusive_ptr<Log::IScopedLog> log;
  win::HWND owner = 0;
};

// Kept until exit: the application clears it from its own exit-time destructor.
Host& TheHost() {
  static Host* const host = new Host;
  return *host;
}

template <class... Parts>
void Log(const Parts&... parts) {
  LogLine(TheHost().log, 0, parts...);
}

template <class... Parts>
void LogWithTicks(const Parts&... parts) {
  Log(u"[Lumvik][Shell][", sysclock::GetTickCount(), u"] ", parts...);
}

// Asks for memory first, then tells the listeners, and returns before anything is started. It also
// runs for locations that end up starting nothing.
void PrepareLaunch(std::int32_t location) {
  shell::CloseApps(Shell::kFreeMemoryRequest);
  Shell::OnNavigateTo().Invoke(location);
}

// tmail.exe -service "<service>" [-to ""]
void StartMail(std::u16string service, bool withRecipient, std::uint32_t flags) {
  // The service name is its own list element and is not pasted into a command line here, so a name
  // with spaces needs no quoting at this point.
  std::vector<std::u16string> arguments{u"-service", std::move(service)};
  if (withRecipient) arguments.insert(arguments.end(), {u"-to", u""});
  process::LaunchArguments(kMailProgram, arguments, flags);
}

// --- the e-mail account choice ---

struct MailAccounts {
  int count = 0;
  std::u16string onlyName;  // when exactly one
};

MailAccounts CountMailAccounts() {
  MailAccounts accounts;
  const std::optional<std::vector<std::u16string>> names = mapi::MessageStoreNames();
  // A store list that cannot be read counts as no accounts, the same result as an empty list.
  if (!names) return accounts;
  for (const std::u16string& name : *names) {
    // These two stores are not counted as mail accounts. The comparison is exact, so case matters.
    if (name == u"SMS" || name == u"ActiveSync") continue;
    ++accounts.count;
    // Overwritten for each counted store and cleared below unless exactly one was found. "SMS" and
    // "Work" give count 1 and "Work"; adding "Home" gives count 2 and an empty name.
    accounts.onlyName = name;
  }
  if (accounts.count != 1) accounts.onlyName.clear();
  return accounts;
}

bool PartnerSyncsMail(const BString& partner) {
  RegistryKey key(winreg::HKEY_CURRENT_USER,
                  BString(u"Software\\Microsoft\\ActiveSync\\Partners\\") + partner + u"\\" + kMailSyncKey);
  std::uint32_t enabled = 0;
  // The value must be readable and exactly 1; any other number counts as not syncing.
  return key.GetDWORD(u"Enabled", enabled) && enabled == 1;
}

bool DesktopPartnerSyncsMail(const char16_t* partnerKey) {
  RegistryKey key(winreg::HKEY_LOCAL_MACHINE,
                  BString(u"Software\\Microsoft\\Windows CE Services\\Partners\\") + partnerKey);
  BString id;
  if (!key.GetString(u"DataSourceID", id)) return false;
  // Cuts an overlong id to 259 characters before it becomes part of a key path.
  if (id.length() >= static_cast<std::int32_t>(kPathCharacters)) id = BString(id.text(), kPathCharacters - 1);
  // The id read from the machine-wide key names the partner's subkey under the current user, where
  // the mail setting is looked up.
  return PartnerSyncsMail(id);
}

bool HasExchangeMailPartnership() {
  // P2 is consulted only when P1 does not sync mail.
  const bool desktopPartner = DesktopPartnerSyncsMail(u"P1") || DesktopPartnerSyncsMail(u"P2");
  winreg::HKEY partners = nullptr;
  // This call creates the key when it does not exist yet, so asking the question can leave an
  // empty Partners key behind.
  if (winreg::RegCreateKeyEx(winreg::HKEY_CURRENT_USER, u"Software\\Microsoft\\ActiveSync\\Partners", 0, nullptr, 0, 0,
                             nullptr, &partners, nullptr) != wintypes::ERROR_SUCCESS) {
    return false;
  }
  bool exchange = desktopPartner;
  std::array<char16_t, 256> subkey{};
  // Ends at the first match. When a desktop partner already syncs mail, the body never runs and
  // only the key is closed.
  for (std::uint32_t index = 0; !exchange; ++index) {
    // Must be reset in each round: the call takes the buffer's capacity here and replaces it with
    // the length of the name it found.
    std::uint32_t length = subkey.size();
    // Any error ends the search, including the normal one for no more subkeys.
    if (winreg::RegEnumKeyEx(partners, index, subkey.data(), &length) != wintypes::ERROR_SUCCESS) break;
    const BString partner(subkey.data(), static_cast<std::int32_t>(length));
    RegistryKey key(winreg::HKEY_CURRENT_USER, BString(u"Software\\Microsoft\\ActiveSync\\Partners\\") + partner);
    BString name;
    // The partner's name is compared without regard to case, and its mail setting is read only
    // after the name matches.
    exchange = key.GetString(u"Name", name) && text::EqualIgnoringCase(name.view(), u"Microsoft Exchange") &&
               PartnerSyncsMail(partner);
  }
  winreg::RegCloseKey(partners);
  return exchange;
}

// Opens a new message directly only when the sending account is unambiguous. One account and no
// Exchange partnership picks that account; no account but a partnership picks ActiveSync.
// Everything else, such as one account plus a partnership or two accounts, starts the mail program
// without arguments.
void StartNewMail() {
  const MailAccounts accounts = CountMailAccounts();
  const bool exchange = HasExchangeMailPartnership();
  if (accounts.count == 1 && !exchange) {
    StartMail(accounts.onlyName, true, 0);
  } else if (accounts.count == 0 && exchange) {
    StartMail(u"ActiveSync", true, 0);
  } else {
    process::Launch(kMailProgram, u"");
  }
}

void Launch(std::int32_t location, const BString& text) {
  for (const ProgramLaunch& launch : kProgramLaunches) {
    if (launch.location != location) continue;
    // An empty command line in the table still counts as fixed: Dialer drops the caller's text,
    // while Opera, whose entry is null, receives it.
    process::Launch(launch.program, launch.commandLine ? launch.commandLine : text.view(), launch.flags);
    return;
  }
  switch (location) {
    case ShellLocation_VoiceMail:
      // Posted rather than sent, so the launch does not wait for the phone window to handle the
      // command.
      win::PostMessage(win::FindWindow(u"MSCprog", nullptr), WM_COMMAND, kVoiceMailCommand, 0);
      break;
    case ShellLocation_Email: StartMail(std::u16string(text.view()), false, kNewConsole); break;
    case ShellLocation_EmailCreateMessage: StartMail(std::u16string(text.view()), true, kNewConsole); break;
    case ShellLocation_EmailNewMessage: StartNewMail(); break;
    case ShellLocation_Messaging: StartMail(u"SMS", false, kNewConsole); break;
    case ShellLocation_MessagingComposeSMS: StartMail(u"SMS", true, kNewConsole); break;
    case ShellLocation_MissedCallLog: phone::PhoneShowCallLog(0); break;
    case ShellLocation_Settings:
      // Sent, so the task bar has handled this message before the next line asks for the
      // foreground window. The second message then goes to whichever window is in front
      // afterwards.
      win::SendMessage(win::FindWindow(u"HHTaskBar", nullptr), kTaskBarStartMenuMessage, 0, 0);
      win::SendMessage(win::GetForegroundWindow(), kShowSettingsMessage, 1, 0);
      break;
    case ShellLocation_NewContact: shell::NewContact(); break;
    default:  // Custom, EmailReadMessage, MessagingReadMessage and unknown values start nothing
      break;
  }
}

// Turns "ShellLocation::Clock" into the number of Clock by comparing "Clock" with kNames. The
// match is exact, and the search starts after Custom, so "ShellLocation::Custom" gives no
// location.
std::optional<std::int32_t> LocationNamed(std::u16string_view application) {
  constexpr std::u16string_view kPrefix = u"ShellLocation::";
  if (!application.starts_with(kPrefix)) return std::nullopt;
  const std::u16string_view name = application.substr(kPrefix.size());
  for (std::int32_t location = ShellLocation_Clock; location <= kLastLocation; ++location) {
    // These three cannot be reached by name. Their entries in kNames still serve the log when a
    // caller passes the number.
    if (location == ShellLocation_EmailNewMessage || location == ShellLocation_EmailReadMessage ||
        location == ShellLocation_MessagingReadMessage) {
      continue;
    }
    if (name == kNames[location]) return location;
  }
  return std::nullopt;
}

}  // namespace

const char16_t* ShellLocationName(std::int32_t location) {
  // The argument is signed and may come straight from a caller, so both ends are checked before it
  // is used as an index.
  return location >= 0 && location <= kLastLocation ? kNames[location] : u"unknown";
}

void Shell::SetHost(boost::intrusive_ptr<Log::IScopedLog> log, win::HWND owner) {
  // Replaces both members together and releases the share held on the previous log. A null log
  // with owner 0 therefore clears the host.
  TheHost() = Host{std::move(log), owner};
}

calvane::event<void(std::int32_t)>& Shell::OnNavigateTo() {
  static auto* const event = new calvane::event<void(std::int32_t)>;  // kept until exit
  return *event;
}

// An unknown number is still logged as "unknown", runs PrepareLaunch and fires OnNavigateTo,
// though Launch then starts nothing.
void Shell::NavigateTo(std::int32_t location, const BString& commandLine) {
  LogWithTicks(u"Shellout Type: ", ShellLocationName(location), u" commandLine: ", commandLine);
  PrepareLaunch(location);
  Launch(location, commandLine);
}

void Shell::NavigateTo(const BString& application, const BString& commandLine) {
  if (application.length() == 0) return;
  // The marker is searched for anywhere in the text, but LocationNamed accepts it only at the
  // start. Text that contains it without naming a known location, such as "x
  // ShellLocation::Clock", is dropped here and never run as a file.
  if (application.view().find(u"ShellLocation::") != std::u16string_view::npos) {
    if (const std::optional<std::int32_t> location = LocationNamed(application.view()))
      NavigateTo(*location, commandLine);
    return;
  }
  // Listeners are told Custom here, since the program has no location number of its own.
  PrepareLaunch(ShellLocation_Custom);
  LogWithTicks(u"Opening custom process, application=", application, u" commandline=", commandLine);
  shell::SHELLEXECUTEINFO info;
  info.hwnd = TheHost().owner;
  // The record borrows the text pointers, so both strings must live until ShellExecuteEx returns;
  // the caller's references ensure that.
  info.lpFile = application.text();
  info.lpParameters = commandLine.text();
  shell::ShellExecuteEx(&info);
}

// Listeners are told Messaging whatever service is named. Each value is a separate argument, so
// spaces in the subject or text do not split it.
void Shell::ComposeMessage(const BString& service, const BString& to, const BString& subject, const BString& text) {
  LogWithTicks(u"Opening Compose Message.");
  PrepareLaunch(ShellLocation_Messaging);
  process::LaunchArguments(kMailProgram,
                           {u"-service", std::u16string(service.view()), u"-to", std::u16string(to.view()), u"-subject",
                            std::u16string(subject.view()), u"-text", std::u16string(text.view())},
                           kNewConsole);
}

// Returns an empty path when the picker fails or is cancelled, and also when the rights check
// refuses the file, so callers cannot tell these apart except through the log.
BString Shell::PickPicture(bool checkRights, const BString& initialFolder) {
  LogWithTicks(u"Opening Picture Picker");
  // Zero-filled because the picker also reads this buffer for an initial file name; an empty one
  // means no preselection.
  std::array<char16_t, kPathCharacters> file{};
  shell::OPENFILENAMEEX record;
  record.hwndOwner = TheHost().owner;
  record.lpstrFile = file.data();
  record.nMaxFile = kPathCharacters;
  if (initialFolder.length() > 0) record.lpstrInitialDir = initialFolder.text();
  record.ExFlags = shell::OFN_EXFLAG_THUMBNAILVIEW |
                   (checkRights ? shell::OFN_EXFLAG_HIDEDRMPROTECTED : shell::OFN_EXFLAG_DETAILSVIEW);
  if (!shell::GetOpenFileNameEx(&record)) {
    Log(u"[Lumvik][Shell] Failed to pick picture ", shell::LastPickerError(), u"\n");
    return BString();
  }
  const BString path(file.data());
  // The user is waiting at the picker here, so the rights check is allowed to prompt.
  if (checkRights && !HaveDRMRightsToFile(path, true)) {
    Log(u"[Lumvik][Shell] Failed to obtain DRM rights to file\n");
    return BString();
  }
  return path;
}

bool Shell::HaveDRMRightsToFile(const BString& path, bool allowPrompt) {
  const std::optional<std::filesystem::path> file = device::MapPath(path.view());
  // A path that cannot be mapped to a file counts as having no rights.
  if (!file) return false;
  imaging::drm::ProtectedFiles& files = imaging::drm::Current();
  bool isProtected = false;
  if (!imaging::Succeeded(files.IsProtected(*file, &isProtected))) return !isProtected;
  // A file without protection needs no rights, so VerifyRights is not called and no prompt can
  // appear.
  if (!isProtected) return true;
  // Without allowPrompt the no-prompt flag is passed, so a caller can ask quietly and simply get
  // false.
  return imaging::Succeeded(files.VerifyRights(*file, TheHost().owner, kRightToDisplay, allowPrompt ? 0 : kNoPrompt));
}

}  // namespace Lumvik::Services
