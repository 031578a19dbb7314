// ToggleLumvik: switches the shell's Today item on or off. Arguments are not used.
#include "today/toggle/toggle_today_item.h"

int main() {
  today::ToggleTodayItem();
  return 0;
}
