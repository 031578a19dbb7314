// Test-control face of the locale (never called by the system itself).
#pragma once

namespace winlocale::testing {

// Switches the clock item LOCALE_ITIME and with it the locale's time picture
// ("h:mm:ss tt" for 12 hours, "HH:mm:ss" for 24). The default is 12 hours.
void SetTwentyFourHourClock(bool twentyFourHour);

}  // namespace winlocale::testing
