// The constants of the core module: one table of enumerations with their
// values, in the order scripts have always seen them. Each becomes the
// global Enumeration_Value.
#include <deque>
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

struct Value {
  const char* name;
  lua_Integer value;
};
struct Enumeration {
  const char* name;
  std::vector<Value> values;
};

// Clock (1) to MuteExe; the value 0 has no constant.
std::vector<Value> ShellLocations() {
  static const std::deque<std::string> names = [] {
    std::deque<std::string> all;
    for (std::int32_t location = Services::ShellLocation_Clock; location <= Services::ShellLocation_MuteExe; ++location)
      all.push_back(text::Utf16ToUtf8(Services::ShellLocationName(location)));
    return all;
  }();
  std::vector<Value> values;
  for (std::size_t index = 0; index < names.size(); ++index)
    values.push_back({names[index].c_str(), static_cast<lua_Integer>(Services::ShellLocation_Clock + index)});
  return values;
}

std::vector<Enumeration> Table() {
  using namespace database;
  using namespace Services;
  using namespace Services::Navigator;
  using namespace Services::HTTP;
  return {
      {"Operator", {{"Equals", Equals}, {"DoesNotEqual", DoesNotEqual}, {"Like", Like}, {"LT", LT}, {"GT", GT},
                    {"LTE", LTE}, {"GTE", GTE}}},
      {"BooleanOperator", {{"And", And}, {"Or", Or}}},
      {"SortDirection", {{"Ascending", Ascending}, {"Descending", Descending}}},
      {"DatabaseOperationResult", {{"Success", Success}, {"DoesNotExist", DoesNotExist},
                                   {"DuplicateEntry", DuplicateEntry}, {"NoPrimaryKey", NoPrimaryKey},
                                   {"BadField", BadField}, {"InvalidOperation", InvalidOperation},
                                   {"Unknown", Unknown}}},
      {"TimeFormatOptions", {{"Default", TimeFormatOptions_Default},
                             {"ExcludeTimeMarker", TimeFormatOptions_ExcludeTimeMarker}}},
      {"DateFormatOptions", {{"Default", DateFormatOptions_Default}, {"UseShortDate", DateFormatOptions_UseShortDate},
                             {"UseLongDate", DateFormatOptions_UseLongDate},
                             {"UseDayOfWeek", DateFormatOptions_UseDayOfWeek},
                             {"UseYearMonth", DateFormatOptions_UseYearMonth}}},
      {"ShellLocation", ShellLocations()},
      {"NavigateDirection", {{"None", NavigateDirection_None}, {"Refresh", NavigateDirection_Refresh},
                             {"Left", NavigateDirection_Left}, {"Right", NavigateDirection_Right},
                             {"Front", NavigateDirection_Front}, {"Back", NavigateDirection_Back},
                             {"Arbitrary", NavigateDirection_Arbitrary}}},
      {"DialogType", {{"Custom", DialogType_Custom}, {"Simple", DialogType_Simple}}},
      {"DialogExitType", {{"OK", DialogExitType_OK}, {"Cancel", DialogExitType_Cancel},
                          {"Other", DialogExitType_Other}}},
      {"WheelDirection", {{"Clockwise", Clockwise}, {"CounterClockwise", CounterClockwise}}},
      {"NavigatorMode", {{"VerticalSwipe", VerticalSwipe}, {"HorizontalSwipe", HorizontalSwipe}, {"Wheel", Wheel}}},
      {"InputPanel", {{"Keyboard", InputPanel_Keyboard}}},
      {"ScreenOrientation", {{"Portrait", ScreenOrientation_Portrait}, {"Landscape", ScreenOrientation_Landscape}}},
      {"FileDownloadStatus", {{"Success", FileDownloadStatus_Success}, {"Failed", FileDownloadStatus_Failed},
                              {"NotModified", FileDownloadStatus_NotModified}}},
      {"Lifetime", {{"Application", Lifetime_Application}, {"Permanent", Lifetime_Permanent}}},
  };
}

}  // namespace

const std::vector<swigrt::Constant>& CoreConstants() {
  static std::deque<std::string> names;  // the constants point into it
  static const std::vector<swigrt::Constant> constants = [] {
    std::vector<swigrt::Constant> all;
    for (const Enumeration& enumeration : Table()) {
      for (const Value& value : enumeration.values) {
        names.push_back(std::string(enumeration.name) + "_" + value.name);
        all.push_back({names.back().c_str(), value.value});
      }
    }
    return all;
  }();
  return constants;
}

}  // namespace Lumvik::Bindings
