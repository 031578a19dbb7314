// The constants of the core module: one table of enumerations with their
// values, in the order scripts have always seen them. Each becomes the
// global Enumeration_Value.
#include <string>

#include "app/dialogs/dialog.h"
#include "app/navigation/request.h"
#include "app/navigator/navigator.h"
#include "platform/text/utf.h"
#include "services/database/query.h"
#include "services/http/http_file_downloader.h"
#include "services/shell/shell.h"
#include "services/store/store.h"
#include "services/time/time_value.h"
#include "swig/core/core_parts.h"

namespace Lumvik::Bindings {

namespace {

// Clock (1) to MuteExe; the value 0 has no constant.
std::vector<swigrt::EnumerationValue> ShellLocations() {
  std::vector<swigrt::EnumerationValue> values;
  // The loop includes both ends and takes its numbers straight from the enum, so Clock gives the
  // entry with value 1 and MuteExe the last one. It counts in std::int32_t because a plain enum
  // has no ++. ShellLocationName is asked for each number between the two ends, so a location
  // added inside that range appears in scripts without an edit here, at its place in the numeric
  // order.
  for (std::int32_t location = Services::ShellLocation_Clock; location <= Services::ShellLocation_MuteExe; ++location)
    values.push_back({text::Utf16ToUtf8(Services::ShellLocationName(location)), location});
  return values;
}

}  // namespace

// Builds the table afresh and returns it by value. CoreModuleDefinition passes it through
// ConstantsOf while it sets up its static definition, so the module itself pays for this once. The
// database, Services, Navigator and HTTP names are opened inside the function so that the
// enumerators below can stand without their prefixes.
swigrt::ConstantTable CoreConstants() {
  using namespace database;
  using namespace Services;
  using namespace Services::Navigator;
  using namespace Services::HTTP;
  // The outer text and the inner text together make the global's name: {"Operator", {{"Equals",
  // ...}}} becomes Operator_Equals. That is why "Default" and "Success" can stand under two
  // enumerations without a clash. The texts are what scripts depend on, so renaming a C++
  // enumerator is harmless while changing a text removes a global. The numbers follow the headers,
  // and those of InputPanel and ScreenOrientation follow core_parts.h.
  return {
      {"Operator",
       {{"Equals", Equals},
        {"DoesNotEqual", DoesNotEqual},
        {"Like", Like},
        {"LT", LT},
        {"GT", GT},
        {"LTE", LTE},
        {"GTE", GTE}}},
      {"BooleanOperator", {{"And", And}, {"Or", Or}}},
      {"SortDirection", {{"Ascending", Ascending}, {"Descending", Descending}}},
      {"DatabaseOperationResult",
       {{"Success", Success},
        {"DoesNotExist", DoesNotExist},
        {"DuplicateEntry", DuplicateEntry},
        {"NoPrimaryKey", NoPrimaryKey},
        {"BadField", BadField},
        {"InvalidOperation", InvalidOperation},
        {"Unknown", Unknown}}},
      {"TimeFormatOptions",
       {{"Default", TimeFormatOptions_Default}, {"ExcludeTimeMarker", TimeFormatOptions_ExcludeTimeMarker}}},
      {"DateFormatOptions",
       {{"Default", DateFormatOptions_Default},
        {"UseShortDate", DateFormatOptions_UseShortDate},
        {"UseLongDate", DateFormatOptions_UseLongDate},
        {"UseDayOfWeek", DateFormatOptions_UseDayOfWeek},
        {"UseYearMonth", DateFormatOptions_UseYearMonth}}},
      {"ShellLocation", ShellLocations()},
      {"NavigateDirection",
       {{"None", NavigateDirection_None},
        {"Refresh", NavigateDirection_Refresh},
        {"Left", NavigateDirection_Left},
        {"Right", NavigateDirection_Right},
        {"Front", NavigateDirection_Front},
        {"Back", NavigateDirection_Back},
        {"Arbitrary", NavigateDirection_Arbitrary}}},
      {"DialogType", {{"Custom", DialogType_Custom}, {"Simple", DialogType_Simple}}},
      {"DialogExitType",
       {{"OK", DialogExitType_OK}, {"Cancel", DialogExitType_Cancel}, {"Other", DialogExitType_Other}}},
      {"WheelDirection", {{"Clockwise", Clockwise}, {"CounterClockwise", CounterClockwise}}},
      {"NavigatorMode", {{"VerticalSwipe", VerticalSwipe}, {"HorizontalSwipe", HorizontalSwipe}, {"Wheel", Wheel}}},
      {"InputPanel", {{"Keyboard", InputPanel_Keyboard}}},
      {"ScreenOrientation", {{"Portrait", ScreenOrientation_Portrait}, {"Landscape", ScreenOrientation_Landscape}}},
      {"FileDownloadStatus",
       {{"Success", FileDownloadStatus_Success},
        {"Failed", FileDownloadStatus_Failed},
        {"NotModified", FileDownloadStatus_NotModified}}},
      {"Lifetime", {{"Application", Lifetime_Application}, {"Permanent", Lifetime_Permanent}}},
  };
}

}  // namespace Lumvik::Bindings
