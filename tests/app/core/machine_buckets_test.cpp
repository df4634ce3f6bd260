/*
 * Pins the chain that leads from a machine's class to its bucket and capture shape, from the shape
 * to how the work is priced, and from the pricing to the default BCM method. Bucket and shape are
 * looked up separately from the class, so they can disagree, and the tipper is the case that shows
 * it. Through the whole chain an absent input gives an absent result.
 */
#include "app/core/machine_buckets.h"

#include <gtest/gtest.h>

namespace qrd {
namespace {

using B = MachineBucket;
using S = CaptureShape;

TEST(MachineBuckets, EveryClassHasItsBucketAndShape) {
    struct Row {
        MachineClass c;
        B bucket;
        S shape;
    };
    const Row rows[] = {
        {MachineClass::excavator, B::loaders, S::face},   {MachineClass::adt, B::adt, S::haul},
        {MachineClass::rdt, B::rdt, S::haul},             {MachineClass::dozer, B::dozers, S::push},
        {MachineClass::fel, B::loaders, S::face},         {MachineClass::grader, B::support, S::plant},
        {MachineClass::tlb, B::support, S::plant},        {MachineClass::water_truck, B::support, S::plant},
        {MachineClass::drill, B::support, S::plant},      {MachineClass::rd, B::rd, S::haul},
        {MachineClass::screen, B::support, S::plant},     {MachineClass::crusher, B::support, S::plant},
        {MachineClass::diesel_bowser, B::support, S::plant}, {MachineClass::diesel_truck, B::support, S::plant},
        {MachineClass::ldv, B::support, S::road},         {MachineClass::other, B::support, S::plant},
        {MachineClass::lv, B::support, S::road},          {MachineClass::personnel_carrier, B::support, S::road},
        {MachineClass::ambulance, B::support, S::road},   {MachineClass::mine_rescue, B::support, S::road},
        {MachineClass::fire_tender, B::support, S::road}, {MachineClass::service_truck, B::support, S::road},
        {MachineClass::mobile_crane, B::support, S::plant}, {MachineClass::lowbed, B::support, S::road},
        {MachineClass::forklift, B::support, S::plant},   {MachineClass::telehandler, B::support, S::plant},
        {MachineClass::roller, B::support, S::plant},     {MachineClass::tipper, B::support, S::haul},
    };
    // A class added to the enum without a row here fails this count. The count can't tell a
    // repeated row from a missing one, so each class must be listed once. ASSERT stops the test
    // before the loop runs on an incomplete table.
    ASSERT_EQ(std::size(rows), enumCount<MachineClass>());
    for (const auto& r : rows) {
        SCOPED_TRACE(enumName(r.c).toStdString());
        EXPECT_EQ(bucketOf(r.c), r.bucket);
        EXPECT_EQ(captureShapeOf(r.c), r.shape);
    }
    EXPECT_EQ(bucketOf(std::optional<MachineClass>()), std::nullopt);
    EXPECT_EQ(captureShapeOf(std::optional<MachineClass>()), std::nullopt);
}

TEST(MachineBuckets, PricingAndDefaultMethod) {
    EXPECT_EQ(pricedBy(S::haul), PricedBy::perLoad);
    EXPECT_EQ(pricedBy(S::face), PricedBy::perHour);
    EXPECT_EQ(pricedBy(S::push), PricedBy::perHour);
    EXPECT_EQ(pricedBy(S::road), PricedBy::nothing);
    EXPECT_EQ(pricedBy(S::plant), PricedBy::nothing);
    EXPECT_EQ(pricedBy(std::optional<S>()), std::nullopt);
    EXPECT_EQ(methodFor(PricedBy::perHour), BcmMethod::hourly_rate);
    EXPECT_EQ(methodFor(PricedBy::perLoad), BcmMethod::none);
    EXPECT_EQ(methodFor(PricedBy::nothing), BcmMethod::none);
    EXPECT_EQ(methodFor(std::optional<PricedBy>()), std::nullopt);
    // A shape can be passed directly, which saves the pricing step: face is priced per hour, and
    // per hour gives hourly_rate.
    EXPECT_EQ(methodFor(S::face), BcmMethod::hourly_rate);
}

TEST(MachineBuckets, ATipperHaulsButIsSupport) {
    const auto shape = captureShapeOf(MachineClass::tipper);
    EXPECT_EQ(bucketOf(MachineClass::tipper), B::support);
    EXPECT_EQ(shape, S::haul);
    EXPECT_EQ(pricedBy(shape), PricedBy::perLoad);
    EXPECT_EQ(methodFor(pricedBy(shape)), BcmMethod::none);
    // isHauler and isLoader accept any type with an optional machineClass, so a one-field struct
    // is enough here.
    struct Fake {
        std::optional<MachineClass> machineClass;
    };
    // The haul shape does not make a hauler. The tipper has that shape but sits in the support
    // bucket, while rd has the same shape and passes.
    EXPECT_FALSE(isHauler(Fake{MachineClass::tipper}));
    EXPECT_TRUE(isHauler(Fake{MachineClass::rd}));
    EXPECT_TRUE(isLoader(Fake{MachineClass::fel}));
    EXPECT_FALSE(isLoader(Fake{std::nullopt}));
    EXPECT_FALSE(isHauler(Fake{std::nullopt}));
}

}  // namespace
}  // namespace qrd
