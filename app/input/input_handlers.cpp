/*
 * Turns flick, swipe and button events into key events on the movie. Directions go through
 * SendDirectionKey, which presses and releases a key, while buttons go through SendButton, which
 * sends just the half that occurred. Both leave an event alone once its shared handled flag is
 * set, and set that flag only when the movie consumed a key. The movie is looked up anew for each
 * event, so switching input off or replacing the movie takes effect with the next one.
 */
#include "app/input/input_handlers.h"

#include <utility>

#include "app/input/key_input.h"
#include "molvo/movie.h"

namespace Lumvik {

InputHandlers::InputHandlers(IInputTarget& target, boost::intrusive_ptr<Log::IScopedLog> applicationLog)
    : target_(target), log_(std::move(applicationLog)) {}

void InputHandlers::ConnectTo(Services::Vintrel::Vintrel& flicks) {
  flicks.OnUp.ConnectMember(this, &InputHandlers::OnUpKey);
  flicks.OnDown.ConnectMember(this, &InputHandlers::OnDownKey);
  flicks.OnRight.ConnectMember(this, &InputHandlers::OnRightKey);
  flicks.OnLeft.ConnectMember(this, &InputHandlers::OnLeftKey);
  flicks.OnSwipeComplete.ConnectMember(this, &InputHandlers::OnSwipeComplete);
}

void InputHandlers::ConnectTo(Services::Navigator::Navigator& navigator) {
  navigator.OnSwipeUp.ConnectMember(this, &InputHandlers::OnUpKey);
  navigator.OnSwipeDown.ConnectMember(this, &InputHandlers::OnDownKey);
  navigator.OnButtonDown.ConnectMember(this, &InputHandlers::OnButtonDown);
  navigator.OnButtonUp.ConnectMember(this, &InputHandlers::OnButtonUp);
}

molvo::Movie* InputHandlers::InputMovie() { return target_.IsInputEnabled() ? target_.GetMovie() : nullptr; }

// The flag is never cleared here, so a key the movie ignores leaves the event open to handlers
// that run later. For a flick, setting it is what makes the detector fire OnSwipeComplete and
// consume the button-up.
void InputHandlers::SendDirectionKey(std::int32_t key, HandledFlag handled) {
  if (handled.get()) return;
  molvo::Movie* movie = InputMovie();
  if (!movie) return;
  const KeyPress press = SendKeyPress(*movie, key);
  if (press.downConsumed || press.upConsumed) handled.set(true);
}

void InputHandlers::OnUpKey(HandledFlag handled) { SendDirectionKey(MovieKey::Up, handled); }
void InputHandlers::OnDownKey(HandledFlag handled) { SendDirectionKey(MovieKey::Down, handled); }
void InputHandlers::OnRightKey(HandledFlag handled) { SendDirectionKey(MovieKey::Right, handled); }
void InputHandlers::OnLeftKey(HandledFlag handled) { SendDirectionKey(MovieKey::Left, handled); }

// The movie is asked for again because this runs after the direction handlers, which may have
// changed the input state. The key goes to the movie as it comes, without MapKeyCode.
void InputHandlers::OnSwipeComplete(std::int32_t key, std::int32_t x, std::int32_t y) {
  if (molvo::Movie* movie = InputMovie()) movie->ProcessSwipeCompleteEvent(key, x, y);
}

// The log line is written before the movie is looked up, so a button shows in the log even while
// input is disabled. It shows the unmapped code: key 114 is logged as 114 but reaches the movie as
// 226.
void InputHandlers::SendButton(std::int32_t kind, const char16_t* logText, std::int32_t key, HandledFlag handled) {
  if (handled.get()) return;
  if (log_->IsEnabled(0)) *log_->CreateStream(0) << logText << key;
  molvo::Movie* movie = InputMovie();
  if (movie && ProcessKey(*movie, kind, key)) handled.set(true);
}

void InputHandlers::OnButtonDown(std::int32_t key, HandledFlag handled) {
  SendButton(KeyEvent_Down, u"keydown ", key, handled);
}

void InputHandlers::OnButtonUp(std::int32_t key, HandledFlag handled) {
  SendButton(KeyEvent_Up, u"keyup ", key, handled);
}

}  // namespace Lumvik
