// The simulator as a BACnet device of its own, as a generic tool walks it:
// every property the standard requires of its kDevice, kAnalog Input and
// kBinary Input objects, with its datatype; property-list and object-list;
// ReadPropertyMultiple with its property groups; the limit of the client's
// APDU; WriteProperty of an input taken out of service; and the
// wrong-type fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "standin/bacnet/codec/property_identifier.h"
#include "standin/bacnet/codec/tags.h"
#include "tests/sim/sim_under_test.h"
#include "tests/sim/sim_wire.h"

namespace sim::test {
namespace {

using bacnet::ApplicationTag;
using bacnet::ApplicationValue;
using bacnet::BacnetError;
using bacnet::ErrorClass;
using bacnet::ErrorCode;
using bacnet::ObjectId;
using bacnet::PropertyValue;
using bacnet::ReadPropertyRequest;
namespace property = bacnet::property;

// Sends encoded BACnet requests to a simulator and checks the decoded answers, mostly against
// tables of required properties. The helpers readValue, readError, readMultiple and write each
// send one request and reduce the Answer variant to a value or an error, so the tests compare
// plain results. Three tests loop over kObjects, which pairs a device, an analog input and a
// binary input with their tables. Tests that talk to a simulator build their own, so state written
// in one does not reach another, while the order of writes within a test matters.
const ObjectId kDeviceObject{OBJECT_DEVICE, kDevice};
// The first of the analog inputs 3000244 to 3000247; kBinary is likewise the first of 3000253 to
// 3000271. Tests that need an untouched neighbour or a missing object count on these ranges.
const ObjectId kAnalog{OBJECT_ANALOG_INPUT, 3000244};
const ObjectId kBinary{OBJECT_BINARY_INPUT, 3000253};

// Lets tests ask for identifiers by number, including ones the simulator does not know, such as
// 4000.
BACNET_PROPERTY_ID id(unsigned number) {
    return static_cast<BACNET_PROPERTY_ID>(number);
}

// One ReadProperty; the ACK's value, or nothing with the test failed.
std::optional<PropertyValue> readValue(SimUnderTest& sim, ObjectId object, BACNET_PROPERTY_ID property,
                                       std::optional<std::uint32_t> arrayIndex = std::nullopt) {
    const ReadPropertyRequest request{object, property, arrayIndex};
    const Answer answer = sim.answerTo(readPropertyDatagram(1, request));
    const auto* ack = std::get_if<AckAnswer>(&answer);
    EXPECT_NE(ack, nullptr) << "property " << property << ": answer kind " << answer.index();
    if (ack == nullptr) {
        return std::nullopt;
    }
    // The ACK has to echo object, property and array index, so an answer to some other question
    // fails even if its value looks right.
    EXPECT_EQ(ack->ack.reference, request);
    return ack->ack.value;
}

// Nothing means that the answer was not an Error, whatever else it was. Unlike readValue, this
// records no failure itself, so callers can use it to probe.
std::optional<BacnetError> readError(SimUnderTest& sim, const ReadPropertyRequest& request) {
    const Answer answer = sim.answerTo(readPropertyDatagram(1, request));
    const auto* error = std::get_if<ErrorAnswer>(&answer);
    if (error == nullptr) {
        return std::nullopt;
    }
    return error->error;
}

// With elements false the answer must hold exactly one value. With it true the count is left open
// and an empty list passes, since there is no element whose tag could be compared.
struct RequiredProperty {
    unsigned property;
    ApplicationTag tag;
    // An array or a list: any number of elements, each of the tag.
    bool elements = false;
};

// The standard's object tables at protocol revision 14: the properties
// each object type must have, with their datatypes.
const RequiredProperty kDeviceRequired[] = {
    {75, ApplicationTag::ObjectIdentifier},        // object-identifier
    {77, ApplicationTag::CharacterString},         // object-name
    {79, ApplicationTag::Enumerated},              // object-type
    {112, ApplicationTag::Enumerated},             // system-status
    {121, ApplicationTag::CharacterString},        // vendor-name
    {120, ApplicationTag::UnsignedInteger},        // vendor-identifier
    {70, ApplicationTag::CharacterString},         // model-name
    {44, ApplicationTag::CharacterString},         // firmware-revision
    {12, ApplicationTag::CharacterString},         // application-software-version
    {98, ApplicationTag::UnsignedInteger},         // protocol-version
    {139, ApplicationTag::UnsignedInteger},        // protocol-revision
    {97, ApplicationTag::BitString},               // protocol-services-supported
    {96, ApplicationTag::BitString},               // protocol-object-types-supported
    {76, ApplicationTag::ObjectIdentifier, true},  // object-list
    {62, ApplicationTag::UnsignedInteger},         // max-apdu-length-accepted
    {107, ApplicationTag::Enumerated},             // segmentation-supported
    {11, ApplicationTag::UnsignedInteger},         // apdu-timeout
    {73, ApplicationTag::UnsignedInteger},         // number-of-apdu-retries
    {30, ApplicationTag::Null, true},              // device-address-binding (a list of constructed elements)
    {155, ApplicationTag::UnsignedInteger},        // database-revision
    {371, ApplicationTag::Enumerated, true},       // property-list
};

// Nine rows. Present-value is a Real here but Enumerated in the binary table, and units belongs to
// this type as polarity does to the other.
const RequiredProperty kAnalogInputRequired[] = {
    {75, ApplicationTag::ObjectIdentifier},  {77, ApplicationTag::CharacterString},
    {79, ApplicationTag::Enumerated},        {85, ApplicationTag::Real},  // present-value
    {111, ApplicationTag::BitString},                                     // status-flags
    {36, ApplicationTag::Enumerated},                                     // event-state
    {81, ApplicationTag::Boolean},                                        // out-of-service
    {117, ApplicationTag::Enumerated},                                    // units
    {371, ApplicationTag::Enumerated, true},
};

const RequiredProperty kBinaryInputRequired[] = {
    {75, ApplicationTag::ObjectIdentifier},  {77, ApplicationTag::CharacterString},
    {79, ApplicationTag::Enumerated},        {85, ApplicationTag::Enumerated},  // present-value
    {111, ApplicationTag::BitString},        {36, ApplicationTag::Enumerated},
    {81, ApplicationTag::Boolean},           {84, ApplicationTag::Enumerated},  // polarity
    {371, ApplicationTag::Enumerated, true},
};

// The tables differ in length, 21 rows for the device and nine for each input, so a case carries a
// pointer and a count. The pointer refers to a table at namespace scope, which outlives the tests.
struct ObjectCase {
    const char* what;
    ObjectId object;
    const RequiredProperty* required;
    std::size_t count;
};

// Taking the array by reference keeps its length in the type, so N is deduced and the count
// follows the table when rows are added.
template <std::size_t N>
ObjectCase objectCase(const char* what, ObjectId object, const RequiredProperty (&required)[N]) {
    return ObjectCase{what, object, required, N};
}

// A row here takes an object through the datatype, property-list and group tests; its table must
// name all the properties that the simulator reports as required for it.
const ObjectCase kObjects[] = {
    objectCase("device", kDeviceObject, kDeviceRequired),
    objectCase("analog input", kAnalog, kAnalogInputRequired),
    objectCase("binary input", kBinary, kBinaryInputRequired),
};

TEST(DeviceWalk, EveryRequiredPropertyAnswersInItsDatatype) {
    SimUnderTest sim;
    for (const ObjectCase& object : kObjects) {
        SCOPED_TRACE(object.what);
        for (std::size_t i = 0; i < object.count; ++i) {
            const RequiredProperty& required = object.required[i];
            SCOPED_TRACE(required.property);
            const auto value = readValue(sim, object.object, id(required.property));
            // readValue has already recorded the failure, so the walk goes on and one run shows
            // all the properties that are wrong.
            if (!value) {
                continue;
            }
            if (!required.elements) {
                EXPECT_EQ(value->size(), 1u);
            }
            for (const ApplicationValue& element : *value) {
                EXPECT_EQ(bacnet::applicationTagOf(element), required.tag);
            }
        }
    }
}

// The property identifiers `value` (a property-list) holds.
std::set<unsigned> identifiers(const PropertyValue& value) {
    std::set<unsigned> ids;
    for (const ApplicationValue& element : value) {
        // std::get throws if an element is not Enumerated, which ends the test. Repeated
        // identifiers collapse in the set, so callers compare its size with the list's to find
        // them.
        ids.insert(std::get<bacnet::Enumerated>(element).value);
    }
    return ids;
}

TEST(DeviceWalk, PropertyListNamesExactlyWhatEachObjectAnswers) {
    SimUnderTest sim;
    for (const ObjectCase& object : kObjects) {
        SCOPED_TRACE(object.what);
        const auto list = readValue(sim, object.object, property::kPropertyList);
        ASSERT_TRUE(list);
        std::set<unsigned> listed = identifiers(*list);
        EXPECT_EQ(listed.size(), list->size()) << "a property listed twice";
        // The standard leaves these four out of the list.
        for (const unsigned left : {75u, 77u, 79u, 371u}) {
            EXPECT_EQ(listed.count(left), 0u) << left;
            // Adding the four turns the list into the full set of properties the object has, which
            // the required table and the probing below are compared with. For the analog input
            // that is 7 listed plus 4, making 11.
            listed.insert(left);
        }
        for (std::size_t i = 0; i < object.count; ++i) {
            EXPECT_EQ(listed.count(object.required[i].property), 1u);
        }

        // Every identifier up to well past the highest the standard names
        // at this revision: answered exactly when listed.
        std::set<unsigned> answered;
        for (unsigned candidate = 0; candidate < 600; ++candidate) {
            const auto error = readError(sim, {object.object, id(candidate), std::nullopt});
            if (!error) {
                answered.insert(candidate);
            } else {
                // A refusal has to be exactly unknown-property; any other error for an identifier
                // fails, even where the identifier is rightly absent from the list.
                EXPECT_EQ(*error, (BacnetError{ErrorClass::Property, ErrorCode::UnknownProperty}))
                    << candidate;
            }
        }
        // Except the three groups, which only ReadPropertyMultiple takes.
        for (const unsigned group : {8u, 80u, 105u}) {
            answered.erase(group);
        }
        // Equality works both ways: a property that answers without being listed fails, and so
        // does a listed one that gives an error.
        EXPECT_EQ(answered, listed);
    }
}

TEST(DeviceWalk, ObjectListWholeByIndexAndItsLength) {
    SimUnderTest sim;
    const auto whole = readValue(sim, kDeviceObject, property::kObjectList);
    ASSERT_TRUE(whole);
    // The order is part of the check: the device itself, then 4 analog inputs, then 19 binary
    // inputs, 24 elements in all.
    PropertyValue expected{kDeviceObject};
    for (std::uint32_t instance = 3000244; instance <= 3000247; ++instance) {
        expected.emplace_back(ObjectId{OBJECT_ANALOG_INPUT, instance});
    }
    for (std::uint32_t instance = 3000253; instance <= 3000271; ++instance) {
        expected.emplace_back(ObjectId{OBJECT_BINARY_INPUT, instance});
    }
    EXPECT_EQ(*whole, expected);

    struct IndexCase {
        std::uint32_t index;
        std::optional<ApplicationValue> value;  // nothing: invalid-array-index
    };
    // Index 0 asks for the length and elements count from 1, so 24 is the last binary input and 25
    // the first index past the end.
    const IndexCase cases[] = {
        {0, bacnet::Unsigned{24}},
        {1, kDeviceObject},
        {2, ObjectId{OBJECT_ANALOG_INPUT, 3000244}},
        {24, ObjectId{OBJECT_BINARY_INPUT, 3000271}},
        {25, std::nullopt},
        {0xFFFFFFFE, std::nullopt},
    };
    for (const IndexCase& c : cases) {
        SCOPED_TRACE(c.index);
        const ReadPropertyRequest request{kDeviceObject, property::kObjectList, c.index};
        if (c.value) {
            // An optional without a value never equals a PropertyValue, so a failed read fails
            // here as well.
            EXPECT_EQ(readValue(sim, kDeviceObject, property::kObjectList, c.index), PropertyValue{*c.value});
        } else {
            EXPECT_EQ(readError(sim, request),
                      (BacnetError{ErrorClass::Property, ErrorCode::InvalidArrayIndex}));
        }
    }
    // property-list takes an index the same way; a list that is no array
    // does not.
    EXPECT_EQ(readValue(sim, kAnalog, property::kPropertyList, 0), PropertyValue{bacnet::Unsigned{7}});
    EXPECT_EQ(readError(sim, {kDeviceObject, property::kDeviceAddressBinding, 1}),
              (BacnetError{ErrorClass::Property, ErrorCode::PropertyIsNotAnArray}));
}

// The property identifiers of one object's results, in order.
std::vector<unsigned> resultProperties(const bacnet::ReadAccessResult& access) {
    // Keeps order and repeats, unlike identifiers(), because the group test cuts the results apart
    // by position and the same property turns up in two groups.
    std::vector<unsigned> ids;
    for (const bacnet::PropertyResult& result : access.results) {
        ids.push_back(result.reference.property);
    }
    return ids;
}

std::optional<bacnet::ReadPropertyMultipleAck> readMultiple(
    SimUnderTest& sim, const bacnet::ReadPropertyMultipleRequest& request) {
    const Answer answer = sim.answerTo(readPropertyMultipleDatagram(3, request));
    const auto* ack = std::get_if<MultipleAckAnswer>(&answer);
    // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns one. Callers therefore test the result before using it.
    EXPECT_NE(ack, nullptr) << "answer kind " << answer.index();
    if (ack == nullptr) {
        return std::nullopt;
    }
    EXPECT_EQ(ack->invokeId, 3);
    return ack->ack;
}

TEST(DeviceWalk, ReadPropertyMultipleAnswersEachGroupOfEachObject) {
    SimUnderTest sim;
    for (const ObjectCase& object : kObjects) {
        SCOPED_TRACE(object.what);
        // One object with three group references in one request. The answer expands each group
        // into separate results, so none of the group identifiers is expected back.
        const auto ack = readMultiple(sim, {{{object.object,
                                              {{property::kAll, std::nullopt},
                                               {property::kRequired, std::nullopt},
                                               {property::kOptional, std::nullopt}}}}});
        ASSERT_TRUE(ack);
        ASSERT_EQ(ack->results.size(), 1u);
        const bacnet::ReadAccessResult& access = ack->results[0];
        EXPECT_EQ(access.object, object.object);
        for (const bacnet::PropertyResult& result : access.results) {
            EXPECT_TRUE(std::holds_alternative<PropertyValue>(result.result)) << result.reference.property;
            EXPECT_FALSE(result.reference.arrayIndex);
        }
        // all, then required, then optional, one after the other.
        const auto list = readValue(sim, object.object, property::kPropertyList);
        ASSERT_TRUE(list);
        // The 4 are the properties that property-list leaves out of itself. The analog input gives
        // 7 + 4 = 11, so its results 0 to 10 belong to the first group.
        const std::size_t all = list->size() + 4;
        const std::vector<unsigned> ids = resultProperties(access);
        // Makes sure the first slice lies within the results before iterators are moved by that
        // many places.
        ASSERT_GT(ids.size(), all);
        const std::set<unsigned> allIds(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(all));
        std::set<unsigned> expected = identifiers(*list);
        expected.insert({75u, 77u, 79u, 371u});
        EXPECT_EQ(allIds, expected);
        std::set<unsigned> required;
        for (std::size_t i = 0; i < object.count; ++i) {
            required.insert(object.required[i].property);
        }
        // The second slice is as long as the required table: for the analog input results 11 to
        // 19, leaving 20 and 21 as the optional ones. Comparing sets leaves the order inside a
        // group open.
        const std::set<unsigned> requiredIds(
            ids.begin() + static_cast<std::ptrdiff_t>(all),
            ids.begin() + static_cast<std::ptrdiff_t>(all + required.size()));
        EXPECT_EQ(requiredIds, required);
        // Required and optional together repeat the first group once. For the analog input 9 + 2 =
        // 11, so 22 results in all.
        EXPECT_EQ(ids.size(), all + all) << "required and optional make all";
    }
}

TEST(DeviceWalk, ReadPropertyMultipleTellsEachFailureInItsPlace) {
    SimUnderTest sim;
    // One past the last analog input, so the type is known but the object is not there.
    const ObjectId missing{OBJECT_ANALOG_INPUT, 3000248};
    // Mixes good and bad references on purpose: a failing one must not turn the whole answer into
    // an Error or disturb the results around it.
    const auto ack = readMultiple(
        sim,
        {{
            {kAnalog, {{PROP_PRESENT_VALUE, std::nullopt}, {id(4000), std::nullopt}, {PROP_OBJECT_NAME, 1}}},
            {missing, {{property::kAll, std::nullopt}, {PROP_PRESENT_VALUE, std::nullopt}}},
            {ObjectId{OBJECT_DEVICE, 4194303}, {{property::kObjectList, 0}}},
        }});
    ASSERT_TRUE(ack);
    const BacnetError unknownObject{ErrorClass::Object, ErrorCode::UnknownObject};
    // Results stand in the order asked. For the missing object the group is not expanded but gets
    // a single error under its own identifier. Instance 4194303 is BACnet's wildcard for a device:
    // it reaches this device, and the result carries the instance asked for, not kDevice.
    const bacnet::ReadPropertyMultipleAck expected{{
        {kAnalog,
         {{{PROP_PRESENT_VALUE, std::nullopt}, PropertyValue{bacnet::Real{23.5f}}},
          {{id(4000), std::nullopt}, BacnetError{ErrorClass::Property, ErrorCode::UnknownProperty}},
          {{PROP_OBJECT_NAME, 1}, BacnetError{ErrorClass::Property, ErrorCode::PropertyIsNotAnArray}}}},
        {missing,
         {{{property::kAll, std::nullopt}, unknownObject},
          {{PROP_PRESENT_VALUE, std::nullopt}, unknownObject}}},
        {ObjectId{OBJECT_DEVICE, 4194303},
         {{{property::kObjectList, 0}, PropertyValue{bacnet::Unsigned{24}}}}},
    }};
    EXPECT_EQ(*ack, expected);
}

TEST(DeviceWalk, AnAnswerLongerThanTheClientTakesIsAborted) {
    struct LimitCase {
        const char* what;
        Bytes request;
        bool fits;
    };
    // The encoded ACK takes 12 octets around the list and 5 for each of 24 object identifiers: 12
    // + 120 = 132. That is just over 128 and well within 206, so the two limits sit on either side
    // of it.
    const ReadPropertyRequest objectList{kDeviceObject, property::kObjectList, std::nullopt};
    // Invoke id 5 is used for all the cases, and the abort has to carry it back.
    Bytes objectListIn128 = readPropertyDatagram(5, objectList);
    Bytes objectListIn206 = objectListIn128;
    // Octet 7 of the datagram (after BVLC and NPDU) is the second of the
    // APDU: its max-APDU field.
    objectListIn128[7] = static_cast<std::uint8_t>(bacnet::MaxApdu::Octets128);
    objectListIn206[7] = static_cast<std::uint8_t>(bacnet::MaxApdu::Octets206);
    const bacnet::ReadPropertyMultipleRequest everything{{
        {kDeviceObject, {{property::kAll, std::nullopt}}},
        {kAnalog, {{property::kAll, std::nullopt}}},
        {kBinary, {{property::kAll, std::nullopt}}},
    }};
    // The device and all 19 binary inputs make twenty objects, enough to overrun even the largest
    // limit used here.
    std::vector<bacnet::ReadAccessSpecification> allObjects{
        {kDeviceObject, {{property::kAll, std::nullopt}}}};
    for (std::uint32_t instance = 3000253; instance <= 3000271; ++instance) {
        allObjects.push_back({ObjectId{OBJECT_BINARY_INPUT, instance}, {{property::kAll, std::nullopt}}});
    }
    const LimitCase cases[] = {
        {"object-list in 128 octets", objectListIn128, false},
        {"object-list in 206 octets", objectListIn206, true},
        {"three objects in 480 octets",
         readPropertyMultipleDatagram(5, everything, bacnet::MaxApdu::Octets480), false},
        {"three objects in 1476 octets", readPropertyMultipleDatagram(5, everything), true},
        {"twenty objects in 1476 octets", readPropertyMultipleDatagram(5, {allObjects}), false},
    };
    SimUnderTest sim;
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Answer answer = sim.answerTo(c.request);
        if (c.fits) {
            // The cases mix ReadProperty and ReadPropertyMultiple, so either kind of ACK counts as
            // fitting.
            EXPECT_TRUE(std::holds_alternative<AckAnswer>(answer) ||
                        std::holds_alternative<MultipleAckAnswer>(answer))
                << "answer kind " << answer.index();
            continue;
        }
        const auto* abort = std::get_if<bacnet::AbortPdu>(&answer);
        ASSERT_NE(abort, nullptr) << "answer kind " << answer.index();
        // An abort can come from either side of a transaction. The flag marks it as the server's,
        // and the reason tells the client that the answer would have needed segments.
        EXPECT_TRUE(abort->fromServer);
        EXPECT_EQ(abort->invokeId, 5);
        EXPECT_EQ(abort->reason, bacnet::AbortReason::SegmentationNotSupported);
    }
}

// What a WriteProperty got: nothing for a Simple-ACK, else the Error.
std::optional<BacnetError> write(SimUnderTest& sim, ObjectId object, BACNET_PROPERTY_ID property,
                                 ApplicationValue value,
                                 std::optional<std::uint32_t> arrayIndex = std::nullopt) {
    const Answer answer =
        sim.answerTo(writePropertyDatagram(9, {object, property, arrayIndex, {value}, std::nullopt}));
    if (const auto* ack = std::get_if<SimpleAckAnswer>(&answer)) {
        EXPECT_EQ(ack->invokeId, 9);
        // 15 is the service choice of WriteProperty, which both a Simple-ACK and an Error repeat.
        EXPECT_EQ(ack->service, 15);
        return std::nullopt;
    }
    const auto* error = std::get_if<ErrorAnswer>(&answer);
    EXPECT_NE(error, nullptr) << "answer kind " << answer.index();
    if (error == nullptr) {
        // Nothing already means success here, so an unexpected answer gives a default error
        // instead. Callers expecting an ACK then fail too, rather than taking it for one.
        return BacnetError{};
    }
    EXPECT_EQ(error->service, 15);
    return error->error;
}

// The steps build on each other in one simulator: refused writes first, then out of service, a
// written value, and back again. Moving a step changes what the later ones should see.
TEST(DeviceWalk, AnInputOutOfServiceTakesItsPresentValueFromWrites) {
    SimUnderTest sim;
    const BacnetError denied{ErrorClass::Property, ErrorCode::WriteAccessDenied};
    const BacnetError wrongType{ErrorClass::Property, ErrorCode::InvalidDataType};
    // In service, present-value follows the input.
    EXPECT_EQ(write(sim, kAnalog, PROP_PRESENT_VALUE, bacnet::Real{21.5f}), denied);
    // out-of-service can be written while the input is in service, so here the datatype is what
    // gets refused. In the next check the value is right and the array index is at fault.
    EXPECT_EQ(write(sim, kAnalog, property::kOutOfService, bacnet::Unsigned{1}), wrongType);
    EXPECT_EQ(write(sim, kAnalog, property::kOutOfService, bacnet::Boolean{true}, 1),
              (BacnetError{ErrorClass::Property, ErrorCode::PropertyIsNotAnArray}));

    EXPECT_EQ(write(sim, kAnalog, property::kOutOfService, bacnet::Boolean{true}), std::nullopt);
    EXPECT_EQ(readValue(sim, kAnalog, property::kOutOfService), PropertyValue{bacnet::Boolean{true}});
    // Status-flags holds in-alarm, fault, overridden and out-of-service in that order, so the last
    // bit follows the property just written.
    EXPECT_EQ(readValue(sim, kAnalog, property::kStatusFlags),
              (PropertyValue{bacnet::BitString{{false, false, false, true}}}));
    // Taken out of service, it holds the value it had.
    EXPECT_EQ(readValue(sim, kAnalog, PROP_PRESENT_VALUE), PropertyValue{bacnet::Real{23.5f}});
    // The same write that was denied at the start; being out of service is what makes
    // present-value writable.
    EXPECT_EQ(write(sim, kAnalog, PROP_PRESENT_VALUE, bacnet::Real{21.5f}), std::nullopt);
    EXPECT_EQ(readValue(sim, kAnalog, PROP_PRESENT_VALUE), PropertyValue{bacnet::Real{21.5f}});
    EXPECT_EQ(write(sim, kAnalog, PROP_PRESENT_VALUE, bacnet::Unsigned{21}), wrongType);
    // Back in service, the values file's value again.
    EXPECT_EQ(write(sim, kAnalog, property::kOutOfService, bacnet::Boolean{false}), std::nullopt);
    // The written 21.5 does not outlive the return to service.
    EXPECT_EQ(readValue(sim, kAnalog, PROP_PRESENT_VALUE), PropertyValue{bacnet::Real{23.5f}});
    EXPECT_EQ(readValue(sim, kAnalog, property::kStatusFlags),
              (PropertyValue{bacnet::BitString{{false, false, false, false}}}));

    const ObjectId other{OBJECT_BINARY_INPUT, 3000254};
    EXPECT_EQ(write(sim, other, property::kOutOfService, bacnet::Boolean{true}), std::nullopt);
    EXPECT_EQ(write(sim, other, PROP_PRESENT_VALUE, bacnet::Enumerated{1}), std::nullopt);
    EXPECT_EQ(readValue(sim, other, PROP_PRESENT_VALUE), PropertyValue{bacnet::Enumerated{1}});
    // Enumerated is the right datatype, but a binary value is 0 or 1, so 2 fails on its range. The
    // Real in the next check fails on its datatype instead.
    EXPECT_EQ(write(sim, other, PROP_PRESENT_VALUE, bacnet::Enumerated{2}),
              (BacnetError{ErrorClass::Property, ErrorCode::ValueOutOfRange}));
    EXPECT_EQ(write(sim, other, PROP_PRESENT_VALUE, bacnet::Real{1}), wrongType);
    // Only the point written moved.
    EXPECT_EQ(readValue(sim, kBinary, property::kOutOfService), PropertyValue{bacnet::Boolean{false}});
}

TEST(DeviceWalk, OtherWritesGetTheStandardError) {
    struct WriteCase {
        const char* what;
        ObjectId object;
        unsigned property;
        BacnetError error;
    };
    const BacnetError denied{ErrorClass::Property, ErrorCode::WriteAccessDenied};
    // Each case writes the text "x". For units and polarity that is also the wrong datatype, yet
    // write-access-denied is expected, so access is judged before the datatype. A missing object
    // or property is reported ahead of both.
    const WriteCase cases[] = {
        {"an input's name", kAnalog, 77, denied},
        {"an input's units", kAnalog, 117, denied},
        {"a binary input's polarity", kBinary, 84, denied},
        {"the device's name", kDeviceObject, 77, denied},
        {"the device's out-of-service, which it has not",
         kDeviceObject,
         81,
         {ErrorClass::Property, ErrorCode::UnknownProperty}},
        {"an analog input's polarity", kAnalog, 84, {ErrorClass::Property, ErrorCode::UnknownProperty}},
        {"an object that is not there",
         ObjectId{OBJECT_ANALOG_VALUE, 1},
         85,
         {ErrorClass::Object, ErrorCode::UnknownObject}},
    };
    // One simulator serves all the cases, because a refused write leaves nothing behind for the
    // next.
    SimUnderTest sim;
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(write(sim, c.object, id(c.property), bacnet::CharacterString{"x"}), c.error);
    }
}

TEST(DeviceWalk, WrongTypeFaultAnswersThePresentValueInTheOtherDatatype) {
    FaultSettings settings;
    // The points are kept as packed object identifiers, type and instance in one number. They have
    // to be in the settings before the simulator is built from them.
    settings.wrongTypePoints.insert(bacnet::packObjectId(kAnalog));
    settings.wrongTypePoints.insert(bacnet::packObjectId(kBinary));
    SimUnderTest sim(settings);
    // The analog value 23.5 is rounded to 24 as an Unsigned. The binary value, Enumerated 1, comes
    // back as Real 1.
    EXPECT_EQ(readValue(sim, kAnalog, PROP_PRESENT_VALUE), PropertyValue{bacnet::Unsigned{24}});
    EXPECT_EQ(readValue(sim, kBinary, PROP_PRESENT_VALUE), PropertyValue{bacnet::Real{1}});
    // Only present-value, and only of the points named.
    EXPECT_EQ(readValue(sim, kAnalog, property::kOutOfService), PropertyValue{bacnet::Boolean{false}});
    EXPECT_EQ(readValue(sim, ObjectId{OBJECT_BINARY_INPUT, 3000254}, PROP_PRESENT_VALUE),
              PropertyValue{bacnet::Enumerated{0}});
    // The fault has to show through ReadPropertyMultiple as well, as an ordinary value rather than
    // an error in the result.
    const auto ack = readMultiple(sim, {{{kAnalog, {{PROP_PRESENT_VALUE, std::nullopt}}}}});
    ASSERT_TRUE(ack);
    // at() throws on a missing element, so an empty answer ends the test instead of reading past
    // the end.
    const auto& result = ack->results.at(0).results.at(0).result;
    ASSERT_TRUE(std::holds_alternative<PropertyValue>(result));
    EXPECT_EQ(std::get<PropertyValue>(result), PropertyValue{bacnet::Unsigned{24}});
}

TEST(DeviceWalk, InTheWrongTypeRoundsAnAnalogValueAndKeepsOthers) {
    // 2.5 tells the rounding apart: halves go away from zero to 3, where rounding to even would
    // give 2. The 23.5 used above gives 24 either way.
    EXPECT_EQ(inTheWrongType(bacnet::Real{2.5f}), ApplicationValue{bacnet::Unsigned{3}});
    // Negative values stop at 0 and those too large at 0xFFFFFFFF. The limits are needed because
    // converting a float outside the range of an unsigned integer is undefined in C++.
    EXPECT_EQ(inTheWrongType(bacnet::Real{-7.0f}), ApplicationValue{bacnet::Unsigned{0}});
    EXPECT_EQ(inTheWrongType(bacnet::Real{1e20f}), ApplicationValue{bacnet::Unsigned{0xFFFFFFFF}});
    EXPECT_EQ(inTheWrongType(bacnet::Enumerated{0}), ApplicationValue{bacnet::Real{0}});
}

}  // namespace
}  // namespace sim::test
