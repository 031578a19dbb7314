/*
 * Expands the macro that defines the list generators for City.
 */
#include "services/weather/cities/city_generator.h"

MOLVO_DEFINE_GENERATORS(Lumvik::Services::cities::City);
