// BACnet enumerations used by the host's BACnet client, with the values that
// ASHRAE 135 assigns to them.
#pragma once

enum BACnetObjectType : unsigned int {
    OBJECT_ANALOG_INPUT = 0,
    OBJECT_ANALOG_OUTPUT = 1,
    OBJECT_ANALOG_VALUE = 2,
    OBJECT_BINARY_INPUT = 3,
    OBJECT_BINARY_OUTPUT = 4,
    OBJECT_BINARY_VALUE = 5,
    OBJECT_DEVICE = 8,
};

enum BACNET_PROPERTY_ID : unsigned int {
    PROP_APDU_TIMEOUT = 11,
    PROP_MAX_APDU_LENGTH_ACCEPTED = 62,
    PROP_MODEL_NAME = 70,
    PROP_OBJECT_IDENTIFIER = 75,
    PROP_OBJECT_NAME = 77,
    PROP_OBJECT_TYPE = 79,
    PROP_PRESENT_VALUE = 85,
    PROP_PROTOCOL_VERSION = 98,
    PROP_SEGMENTATION_SUPPORTED = 107,
    PROP_SYSTEM_STATUS = 112,
    PROP_VENDOR_IDENTIFIER = 120,
    PROP_VENDOR_NAME = 121,
    PROP_PROTOCOL_REVISION = 139,
};

// Array index meaning "the whole property, not one element".
constexpr unsigned int BACNET_ARRAY_ALL = 0xFFFFFFFFu;
