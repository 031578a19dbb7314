/*
 * Defines the list generators whose item type is an XML node.
 */
#include "molvo/include/XmlNodeGenerator.h"

MOLVO_DEFINE_GENERATORS(calvane::XmlNode);
