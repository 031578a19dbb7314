// Lumvik::Navigation: moves the interface from page to page (`Navigation`
// element of the page description).
//
// It owns the top-level page group ("Lumvik://", level 0), turns a location
// into a page (segments name groups, a last segment with a dot names a page,
// a location that ends at a group means its first default page in Order),
// keeps the current location and the history of earlier ones (newest last,
// unbounded), and makes a Request for every navigation, which takes the old
// page out and puts the new one in under the movie's "GizmoDock". A location
// whose file name is "shell.page" with a "command" parameter starts that
// program instead (platform/process) and changes nothing here. Navigate
// finds "GizmoDock" before it changes anything, so a movie without it
// leaves location, history and request as they were.
//
// It also holds the frame's title, tab and title-bar state, each setter
// firing its event even when the value does not change.
//
// Created by the page description loader and owned by the application, which
// gives it its logger and the movie and may replace it; scripts watch it
// (calvane::Watchable), so a navigation kept after it was replaced reads as
// gone, and so do its event faces. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/config/configured_object.h"
#include "app/navigation/request.h"
#include "app/pages/page_group.h"
#include "foundation/log/log_line.h"
#include "foundation/script/binary_serializable.h"
#include "foundation/script/event.h"
#include "foundation/script/out_param.h"
#include "foundation/script/script_object.h"
#include "foundation/url/url.h"
#include "molvo/counted.h"
#include "molvo/movie.h"

namespace Lumvik {
class Navigation;
}

template <>
struct calvane::ScriptType<Lumvik::Navigation> : calvane::ScriptTypeSlot<Lumvik::Navigation> {};

namespace Lumvik {

class Navigation final : public IConfiguredObject, public calvane::Watchable {
 public:
  static constexpr ConfiguredObjectKind kKind = ConfiguredObjectKind::Navigation;
  // 100 percent as a raw 16.16 number.
  static constexpr std::int32_t kFullOpacity = 100 << 16;

  Navigation() = default;
  ~Navigation() override;
  Navigation(const Navigation&) = delete;
  Navigation& operator=(const Navigation&) = delete;

  // A PageGroup child becomes the top-level group (replacing an earlier one)
  // and gives every page its location; other kinds are discarded.
  void AttachConfiguredObject(std::int32_t kind, const BString& name,
                              std::unique_ptr<IConfiguredObject> object) override;
  // Loads children.
  void Deserialize(IDeserializer& reader) override;

  void SetMovie(molvo::Ref<molvo::Movie> movie) { m_Movie = std::move(movie); }
  void SetLog(LogPtr log) { m_Log = std::move(log); }
  const LogPtr& GetLog() const { return m_Log; }

  // False when nothing changed (same location and parameters, no such page,
  // a hidden page); true for a navigation and for a shell-out. Throws
  // std::runtime_error when the movie has no "GizmoDock".
  bool Navigate(const calvane::URL& location, bool addToHistory = true, bool hideCurrentPage = false);
  // False when the history is empty.
  bool NavigateBack();
  // Lets an OnNavigateHome handler claim it; otherwise empties the history
  // and goes to the first visible page of the top-level group.
  void NavigateHome();
  void PushOntoHistory(const calvane::URL& location) { m_History.push_back(location); }

  Request* GetCurrentRequest() const { return m_CurrentRequest.get(); }
  PageGroup* GetTopLevelPageGroup() const { return m_TopLevel.get(); }
  const calvane::URL& GetCurrentLocation() const { return m_CurrentLocation; }
  const std::vector<calvane::URL>& GetHistory() const { return m_History; }

  const BString& GetTitle() const { return m_Title; }
  void SetTitle(const BString& title);
  bool GetTabVisibility() const { return m_TabVisibility; }
  void SetTabVisibility(bool visible);
  // Raw 16.16.
  std::int32_t GetTabTrayOpacity() const { return m_TabTrayOpacity; }
  void SetTabTrayOpacity(std::int32_t opacity);
  bool GetTitlebarVisibility() const { return m_TitlebarVisibility; }
  void SetTitlebarVisibility(bool visible);

  // The engine group "GizmoDock" of the movie; throws std::runtime_error when absent.
  molvo::Group& GetGizmoDock() const;
  // The group and page that `location` names below `group`.
  static std::optional<std::pair<PageGroup*, Page*>> FindPage(const calvane::URL& location, PageGroup* group);

  // Keeps the object's bytes in the memory settings under a fresh key and
  // sets the location's parameter `name` to that key.
  static void SerializeToURLParameter(calvane::URL& location, const BString& name, const IBinarySerializable& object);
  // Restores the object from the bytes named by the location's parameter
  // `name`; false when the parameter is missing or empty, else the object's answer.
  static bool DeserializeFromURLParameter(const calvane::URL& location, const BString& name,
                                          IBinarySerializable& object);

  calvane::event<void(std::int32_t)> OnNavigate;
  calvane::event<void()> OnTabVisibilityChanged;
  calvane::event<void()> OnTabTrayOpacityChanged;
  calvane::event<void()> OnTitleChanged;
  calvane::event<void()> OnTitlebarVisibilityChanged;
  // A handler sets the flag to claim the Home action.
  calvane::event<void(out_param<bool>)> OnNavigateHome;
  // Fired with the direction before a new page's NavigateInFrom listeners.
  calvane::event<void(std::int32_t)> OnBackgroundAnimate;

 private:
  bool IsSameAsCurrent(const calvane::URL& location) const;
  // Starts the program of a "shell.page" location; false when it is none.
  bool ShellOut(const calvane::URL& location);

  std::unique_ptr<PageGroup> m_TopLevel;
  std::vector<calvane::URL> m_History;
  molvo::Ref<molvo::Movie> m_Movie;
  std::unique_ptr<Request> m_CurrentRequest;  // after the movie and pages: goes first
  calvane::URL m_CurrentLocation;
  BString m_Title;
  bool m_TabVisibility = false;
  std::int32_t m_TabTrayOpacity = kFullOpacity;
  bool m_TitlebarVisibility = true;
  LogPtr m_Log;
};

}  // namespace Lumvik
