// Lumvik::InputHandlers: the application's answers to flicks, sensor swipes
// and sensor buttons, which turn them into movie keys.
//
// The application owns one, gives it its input target (the movie and the
// input-enabled flag) and its "application" logger, and connects it to the
// flick detector and the navigator when it is constructed, so these handlers
// run before any script handler. Each direction handler does nothing when the
// flick is already handled; otherwise, with input enabled, it sends its key
// down and up and marks the flick handled when either was consumed. UI
// thread only.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "app/input/vintrel.h"
#include "app/navigator/navigator.h"
#include "foundation/log/scoped_log.h"
#include "foundation/script/out_param.h"

namespace molvo {
class Movie;
}

namespace Lumvik {

// What the handlers need of the application.
class IInputTarget {
 public:
  virtual ~IInputTarget() = default;
  // Whether keys, touches and swipes reach the movie.
  virtual bool IsInputEnabled() const = 0;
  // Null while there is no movie.
  virtual molvo::Movie* GetMovie() = 0;
};

class InputHandlers {
 public:
  using HandledFlag = out_param<bool>;

  InputHandlers(IInputTarget& target, boost::intrusive_ptr<Log::IScopedLog> applicationLog);
  InputHandlers(const InputHandlers&) = delete;
  InputHandlers& operator=(const InputHandlers&) = delete;

  // Its four directions and its swipe completion.
  void ConnectTo(Services::Vintrel::Vintrel& flicks);
  // Its swipes up and down and its buttons (left and right swipes have no handler).
  void ConnectTo(Services::Navigator::Navigator& navigator);

  void OnUpKey(HandledFlag handled);     // flick OnUp, sensor swipe up: 228
  void OnDownKey(HandledFlag handled);   // flick OnDown, sensor swipe down: 229
  void OnRightKey(HandledFlag handled);  // flick OnRight: 230
  void OnLeftKey(HandledFlag handled);   // flick OnLeft: 231
  void OnSwipeComplete(std::int32_t key, std::int32_t x, std::int32_t y);
  void OnButtonDown(std::int32_t key, HandledFlag handled);
  void OnButtonUp(std::int32_t key, HandledFlag handled);

 private:
  void SendDirectionKey(std::int32_t key, HandledFlag handled);
  void SendButton(std::int32_t kind, const char16_t* logText, std::int32_t key, HandledFlag handled);
  // The movie when input may reach it, else null.
  molvo::Movie* InputMovie();

  IInputTarget& target_;
  boost::intrusive_ptr<Log::IScopedLog> log_;
};

}  // namespace Lumvik
