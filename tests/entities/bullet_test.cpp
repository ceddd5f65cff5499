// Tests of the shots: the attack payload byte by byte and what its codec refuses, aiming with
// the program's generator (exact hits, scatter, indirect fire, a shooter without range), the
// bullet list's timing and what a landing bullet does, and the game server's attack.
#include "entities/bullet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "entities/attack_payload.h"
#include "entities/combat_world.h"
#include "entities/tai_unit_list.h"
#include "entities/weapon_effects.h"
#include "game/frame_state.h"
#include "net/fake_driver.h"
#include "net/game_server.h"
#include "platform/sys.h"

namespace kvz::test {
namespace {

using BulletTest = CombatTest;

uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}
float F32At(const std::vector<uint8_t>& b, size_t at) {
  const uint32_t bits = U32At(b, at);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

AttackPayload SamplePayload(uint16_t targets) {
  AttackPayload p;
  p.flightTime = 0.5f;
  p.startTime = 10.0f;
  p.attacker = 0x10000023u;
  p.attackKind = 1;
  p.impact[0] = -12.5f;
  p.impact[1] = 41.5f;
  p.impact[2] = 300.0f;
  p.fireDirection = 6;
  p.turnCostActionPoints = 2;
  p.turnCostEnergy = 3;
  p.shotId = 77;
  for (uint16_t i = 0; i < targets; ++i) {
    p.targets.push_back(0x20000001u + i);
    p.damages.push_back(static_cast<uint16_t>(100 + i));
  }
  return p;
}

TEST_F(BulletTest, PayloadFieldsAtTheirOffsets) {
  EXPECT_EQ(EncodeAttackPayload(SamplePayload(0)).size(), 43u);
  const std::vector<uint8_t> b = EncodeAttackPayload(SamplePayload(3));
  ASSERT_EQ(b.size(), 61u);
  EXPECT_EQ(U32At(b, 0), 0x3F000000u);  // 0.5
  EXPECT_EQ(U32At(b, 4), 0x41200000u);  // 10.0
  EXPECT_EQ(U32At(b, 8), 0x10000023u);
  EXPECT_EQ(b[12], 1);
  EXPECT_FLOAT_EQ(F32At(b, 13), -12.5f);
  EXPECT_FLOAT_EQ(F32At(b, 17), 41.5f);
  EXPECT_FLOAT_EQ(F32At(b, 21), 300.0f);
  EXPECT_EQ(U32At(b, 25), 6u);
  EXPECT_EQ(U32At(b, 29), 2u);
  EXPECT_EQ(U32At(b, 33), 3u);
  EXPECT_EQ(U32At(b, 37), 77u);
  EXPECT_EQ(b[41], 3);
  EXPECT_EQ(b[42], 0);
  EXPECT_EQ(U32At(b, 43), 0x20000001u);
  EXPECT_EQ(U32At(b, 51), 0x20000003u);
  EXPECT_EQ(b[55], 100);  // damages after the ids, little-endian
  EXPECT_EQ(b[56], 0);
  EXPECT_EQ(b[59], 102);
  // Decoded again, every field comes back.
  AttackPayload back;
  ASSERT_TRUE(DecodeAttackPayload(b.data(), b.size(), back, nullptr));
  EXPECT_EQ(back.shotId, 77);
  EXPECT_EQ(back.targets, SamplePayload(3).targets);
  EXPECT_EQ(back.damages, SamplePayload(3).damages);
  EXPECT_EQ(EncodeAttackPayload(back), b);
}

TEST_F(BulletTest, TheCodecRefusesBadPayloads) {
  std::vector<uint8_t> b = EncodeAttackPayload(SamplePayload(3));
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"short header", std::vector<uint8_t>(b.begin(), b.begin() + 42)});
  cases.push_back({"one byte short", std::vector<uint8_t>(b.begin(), b.end() - 1)});
  std::vector<uint8_t> longer = b;
  longer.push_back(0);
  cases.push_back({"one byte long", longer});
  std::vector<uint8_t> kind6 = b;
  kind6[12] = 6;
  cases.push_back({"kind 6", kind6});
  std::vector<uint8_t> n207 = EncodeAttackPayload(SamplePayload(0));
  n207[41] = 207 & 0xFF;
  n207.resize(43 + 6 * 207, 0);
  cases.push_back({"207 targets", n207});
  std::vector<uint8_t> huge = b;
  huge[41] = 0xFF;
  huge[42] = 0xFF;
  cases.push_back({"65535 targets", huge});
  // Times and an impact point that are not finite numbers, at their offsets.
  const struct {
    const char* what;
    size_t at;
    float value;
  } notFinite[] = {{"NaN flight time", 0, std::nanf("")},       {"infinite flight time", 0, INFINITY},
                   {"NaN start time", 4, std::nanf("")},        {"infinite start time", 4, -INFINITY},
                   {"NaN impact x", 13, std::nanf("")},         {"infinite impact height", 17, INFINITY},
                   {"NaN impact z", 21, std::nanf("")}};
  for (const auto& n : notFinite) {
    std::vector<uint8_t> bad = b;
    std::memcpy(bad.data() + n.at, &n.value, 4);
    cases.push_back({n.what, bad});
  }
  for (const Case& c : cases) {
    AttackPayload out;
    out.shotId = -5;
    std::string reason;
    EXPECT_FALSE(DecodeAttackPayload(c.bytes.data(), c.bytes.size(), out, &reason)) << c.what;
    EXPECT_FALSE(reason.empty()) << c.what;
    EXPECT_EQ(out.shotId, -5) << c.what;
  }
  // 206 targets are the most a payload carries; kind 255 is an explosion.
  std::vector<uint8_t> most = EncodeAttackPayload(SamplePayload(206));
  most[12] = 255;
  AttackPayload out;
  ASSERT_TRUE(DecodeAttackPayload(most.data(), most.size(), out, nullptr));
  EXPECT_EQ(out.targets.size(), 206u);
  EXPECT_EQ(out.damages[205], 305);
  // A shot never writes more than 206.
  EXPECT_EQ(EncodeAttackPayload(SamplePayload(210)).size(), 43u + 6u * 206u);
}

TEST_F(BulletTest, DeserializeDropsUnknownTargetsWithTheirDamages) {
  Entity* a = Unit("tank", 0, 0, 0);
  Entity* b = Unit("tank", 2, 100, 0);
  tank_->weapons[kHeavyGroundUnit] = 4;
  AttackPayload p = SamplePayload(0);
  p.attacker = a->Id();
  p.targets = {b->Id(), 0x2000FFFFu, a->Id()};
  p.damages = {5, 6, 7};
  const std::vector<uint8_t> bytes = EncodeAttackPayload(p);
  Bullet bullet;
  ASSERT_TRUE(bullet.Deserialize(bytes.data(), bytes.size()));
  ASSERT_EQ(bullet.GetTargets().count(), 2);
  EXPECT_EQ(bullet.GetTargets().get(0), b);
  EXPECT_EQ(bullet.GetTargets().get(1), a);
  EXPECT_EQ(bullet.GetDamages(), (std::vector<uint16_t>{5, 7}));
  EXPECT_EQ(bullet.GetShotId(), 77);
  EXPECT_EQ(bullet.GetExplosionEffect(), 4);  // the attacker's weapon for the kind
  EXPECT_EQ(bullet.Serialize().size(), 43u + 12u);
  // An explosion has no weapon.
  p.attackKind = kNoAttackKind;
  const std::vector<uint8_t> boom = EncodeAttackPayload(p);
  ASSERT_TRUE(bullet.Deserialize(boom.data(), boom.size()));
  EXPECT_EQ(bullet.GetExplosionEffect(), -1);
}

// ---------------------------------------------------------------- aiming

// The program's generator from seed 1 gives 41, 18467, 6334, ...: the aim roll is 41 % 101.
constexpr int kSeed = 1;

class AimTest : public CombatTest {
 protected:
  void SetUp() override {
    CombatTest::SetUp();
    shooter_ = Unit("tank", 0, 0, 0);
    shooter_->state->rangeMax = 100;
  }
  // The impact of a shot at (0, 40, 100) (rel 1), and whether it was exact.
  void Shoot(const float aimed[3]) {
    platform::SRand(kSeed);
    Bullet bullet;
    bullet.Aim(*shooter_, aimed, nullptr, impact_);
  }
  Entity* shooter_ = nullptr;
  float impact_[3] = {};
  const float aim_[3] = {0.0f, 40.0f, 100.0f};
};

TEST_F(AimTest, ExactHitsAndScatter) {
  struct Case {
    int32_t probability;
    int32_t range;
    float dx, dz;
  };
  // Exact up to p x rel = 41; beyond it the draws 18467 and 6334 scatter over t = q x rel:
  // dx = 2 x trunc(18467 / 32767 x t) - trunc(t).
  const Case cases[] = {{0, 100, 0.0f, 0.0f},    {41, 100, 0.0f, 0.0f},   {42, 100, 12.0f, -62.0f},
                        {500, 100, 12.0f, -62.0f}, {500, 27, 3.0f, -17.0f}, {500, 0, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    shooter_->state->inaccProb = c.probability;
    shooter_->state->inaccRange = c.range;
    Shoot(aim_);
    EXPECT_FLOAT_EQ(impact_[0], c.dx) << c.probability << " " << c.range;
    EXPECT_FLOAT_EQ(impact_[1], 41.5f) << c.probability << " " << c.range;
    EXPECT_FLOAT_EQ(impact_[2], 100.0f + c.dz) << c.probability << " " << c.range;
  }
}

TEST_F(AimTest, AShooterWithoutRangeFiresExactly) {
  shooter_->state->rangeMax = 0;
  shooter_->state->inaccProb = 1000;
  shooter_->state->inaccRange = 1000;
  for (int seed = 1; seed < 50; ++seed) {
    platform::SRand(static_cast<uint32_t>(seed));
    Bullet bullet;
    bullet.Aim(*shooter_, aim_, nullptr, impact_);
    ASSERT_FALSE(std::isnan(impact_[0]));
    EXPECT_FLOAT_EQ(impact_[0], 0.0f);
    EXPECT_FLOAT_EQ(impact_[2], 100.0f);
  }
}

// Repeated indirect fire at one spot: the fourth shot scatters with p x 0.9^3 and q x 0.65^3.
TEST_F(AimTest, IndirectFireGrowsMoreAccurate) {
  tank_->flags |= kTemplateIndirectFire;
  shooter_->state->inaccRange = 100;
  for (int32_t probability : {60, 56}) {
    shooter_->GetTargetPos()->count = 0;
    shooter_->state->inaccProb = probability;
    for (int shot = 0; shot < 3; ++shot) Shoot(aim_);
    Shoot(aim_);
    if (probability == 60) {
      // trunc(60 x 0.729) = 43 > 41 scatters over trunc(100 x 0.274625) = 27.
      EXPECT_FLOAT_EQ(impact_[0], 3.0f);
      EXPECT_FLOAT_EQ(impact_[2], 83.0f);
    } else {
      // trunc(56 x 0.729) = 40 hits.
      EXPECT_FLOAT_EQ(impact_[0], 0.0f);
      EXPECT_FLOAT_EQ(impact_[2], 100.0f);
    }
    EXPECT_EQ(shooter_->GetTargetPos()->count, 4);
  }
  // 25 units away counts as the same spot; 26 starts again.
  const float near[3] = {0.0f, 40.0f, 125.0f};
  Shoot(near);
  EXPECT_EQ(shooter_->GetTargetPos()->count, 5);
  const float far[3] = {0.0f, 40.0f, 74.0f};
  Shoot(far);
  EXPECT_EQ(shooter_->GetTargetPos()->count, 1);
  EXPECT_FLOAT_EQ(shooter_->GetTargetPos()->point[2], 74.0f);
}

TEST_F(AimTest, DirectionAndTurnCosts) {
  Bullet bullet;
  shooter_->SetFacing(0, true);
  shooter_->state->flags |= kStateFacingSectorFire;
  bullet.Aim(*shooter_, aim_, nullptr, impact_);  // straight along +z: direction 2
  EXPECT_EQ(bullet.GetFireDirection(), 2);
  EXPECT_EQ(bullet.GetTurnCostActionPoints(), 2);
  EXPECT_EQ(bullet.GetTurnCostEnergy(), 2);
  shooter_->state->flags &= ~static_cast<uint32_t>(kStateFacingSectorFire);
  Bullet turret;
  turret.Aim(*shooter_, aim_, nullptr, impact_);
  EXPECT_EQ(turret.GetFireDirection(), 0);
  EXPECT_EQ(turret.GetTurnCostActionPoints(), 0);
}

TEST_F(AimTest, FlightTimeFromTheShotTimePerUnit) {
  shooter_->shotTimePerDistance = 0.005f;
  Bullet bullet;
  bullet.Fire(*shooter_, aim_, kHeavyGroundUnit, nullptr);
  EXPECT_FLOAT_EQ(bullet.GetFlightTime(), 0.5f);
  EXPECT_EQ(bullet.GetAttackKind(), kHeavyGroundUnit);
  EXPECT_EQ(bullet.GetAttacker(), shooter_->Id());
}

// ---------------------------------------------------------------- the list

TEST_F(BulletTest, ShotIdsCountFromZero) {
  Bullet first;
  Bullet second;
  EXPECT_EQ(first.GetShotId(), 0);
  EXPECT_EQ(second.GetShotId(), 1);
  ResetBulletList();
  Bullet again;
  EXPECT_EQ(again.GetShotId(), 0);
}

TEST_F(BulletTest, ABulletLandsOnTheFirstUpdateAfterItsFlight) {
  Entity* a = Unit("tank", 0, 0, 0);
  Entity* t = Unit("tank", 2, 100, 0);
  a->state->flags |= kStateBusy;
  AttackPayload p = SamplePayload(0);
  p.attacker = a->Id();
  p.attackKind = 1;
  p.targets = {t->Id()};
  p.damages = {30};
  const std::vector<uint8_t> bytes = EncodeAttackPayload(p);
  auto bullet = std::make_unique<Bullet>();
  ASSERT_TRUE(bullet->Deserialize(bytes.data(), bytes.size()));
  BulletList& list = GetBulletList();
  const Bullet* flying = bullet.get();
  list.Add(std::move(bullet));
  EXPECT_TRUE(list.HasShotOf(a->Id()));
  list.Update(10.5f);
  EXPECT_TRUE(list.Contains(flying));
  EXPECT_EQ(t->state->health, 100);
  list.Update(10.51f);
  EXPECT_FALSE(list.Contains(flying));
  EXPECT_EQ(t->state->health, 70);
  EXPECT_EQ(a->state->flags & kStateBusy, 0u);
  EXPECT_NE(GetGameState().frameFlags & kFrameFlagRefreshSelection, 0u);
  EXPECT_FALSE(list.HasShotOf(a->Id()));
}

// A shot whose times are not finite would never be due and keep its shooter busy for good: it
// lands on the next update.
TEST_F(BulletTest, AShotWhoseTimesAreNotFiniteLandsOnTheNextUpdate) {
  // The flight time is the distance times the shooter's shot time per unit.
  const struct {
    const char* what;
    float start;
    float perUnit;
  } cases[] = {{"NaN start", std::nanf(""), 0.005f},
               {"infinite start", INFINITY, 0.005f},
               {"NaN flight", 10.0f, std::nanf("")},
               {"infinite flight", 10.0f, INFINITY},
               {"minus infinite start", -INFINITY, 0.005f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Entity* a = Unit("tank", 0, 0, 0);
    Entity* t = Unit("tank", 2, 100, 0);
    a->state->flags |= kStateBusy;
    a->shotTimePerDistance = c.perUnit;
    auto bullet = std::make_unique<Bullet>();
    const float point[3] = {100.0f, 40.0f, 0.0f};
    bullet->Fire(*a, point, kHeavyGroundUnit, t);
    bullet->SetStartTime(c.start);
    bullet->AddTarget(t, 30);
    const Bullet* flying = bullet.get();
    GetBulletList().Add(std::move(bullet));
    GetBulletList().Update(10.1f);
    EXPECT_FALSE(GetBulletList().Contains(flying));
    EXPECT_EQ(a->state->flags & kStateBusy, 0u);
    EXPECT_EQ(t->state->health, 70);
  }
}

TEST_F(BulletTest, TheShooterStaysBusyWhileAnotherOfItsShotsFlies) {
  Entity* a = Unit("tank", 0, 0, 0);
  a->state->flags |= kStateBusy;
  auto early = std::make_unique<Bullet>();
  auto late = std::make_unique<Bullet>();
  const float point[3] = {0.0f, 40.0f, 10.0f};
  early->Fire(*a, point, kHeavyGroundUnit, nullptr);
  late->Fire(*a, point, kHeavyGroundUnit, nullptr);
  late->SetStartTime(5.0f);
  GetBulletList().Add(std::move(early));
  GetBulletList().Add(std::move(late));
  GetBulletList().Update(1.0f);
  EXPECT_EQ(GetBulletList().Count(), 1u);
  EXPECT_NE(a->state->flags & kStateBusy, 0u);
  GetBulletList().Update(6.0f);
  EXPECT_EQ(a->state->flags & kStateBusy, 0u);
}

TEST_F(BulletTest, LandingSpeaksForTheLocalShooterAndShowsTheExplosion) {
  GetGameLists().voiceSamples[0] = {"killed.wav"};
  GetGameLists().voiceSamples[1] = {"wounded.wav"};
  tank_->voiceLists[4] = 0;
  tank_->voiceLists[14] = 1;
  test::EntityWorld::Template("boom", "Explosion", kCategoryObject);
  const int32_t weapon = Weapons().AddWeapon("cannon");
  Weapons().SetField(weapon, kWeaponExplosionEffect, "boom");
  tank_->weapons[kHeavyGroundUnit] = weapon;
  Entity* a = Unit("tank", 0, 0, 0);
  Entity* enemy = Unit("tank", 2, 100, 0);
  Entity* other = Unit("tank", 2, 100, 0);
  auto fly = [&](int damage, Entity* target) {
    AttackPayload p = SamplePayload(0);
    p.attacker = a->Id();
    p.attackKind = 1;
    if (target) {
      p.targets = {target->Id()};
      p.damages = {static_cast<uint16_t>(damage)};
    }
    const std::vector<uint8_t> bytes = EncodeAttackPayload(p);
    auto bullet = std::make_unique<Bullet>();
    ASSERT_TRUE(bullet->Deserialize(bytes.data(), bytes.size()));
    GetBulletList().Add(std::move(bullet));
    GetBulletList().Update(11.0f);
  };
  auto effects = [] {
    int n = 0;
    for (Entity* e = GetGameState().Player(10)->entityList; e; e = e->nextOfOwner) ++n;
    return n;
  };
  fly(30, enemy);
  EXPECT_EQ(sound_.Count("data\\sounds\\units|wounded.wav"), 1);
  fly(100, other);
  EXPECT_EQ(sound_.Count("data\\sounds\\units|killed.wav"), 1);
  EXPECT_TRUE(other->IsBeingDestroyed());
  EXPECT_EQ(effects(), 2);
  // An empty target list still shows the explosion (and the shooter speaks of a hit).
  fly(0, nullptr);
  EXPECT_EQ(effects(), 3);
  EXPECT_EQ(sound_.Count("data\\sounds\\units|wounded.wav"), 2);
  // A shooter of the enemy says nothing; nor does a missing one.
  a->state->owner = 2;
  fly(10, enemy);
  a->state->owner = 0;
  a->Destroy(-1.0f);
  fly(10, enemy);
  EXPECT_EQ(sound_.Count("data\\sounds\\units|wounded.wav"), 2);
  EXPECT_EQ(enemy->state->health, 50);
}

TEST_F(BulletTest, ForgettingAnEntityKeepsTheDamagesPaired) {
  Entity* a = Unit("tank", 2, 0, 0);
  Entity* b = Unit("tank", 2, 10, 0);
  auto bullet = std::make_unique<Bullet>();
  bullet->AddTarget(a, 40);
  bullet->AddTarget(b, 25);
  Bullet* flying = bullet.get();
  GetBulletList().Add(std::move(bullet));
  GetBulletList().ForgetEntity(a);
  EXPECT_EQ(flying->GetTargets().count(), 2);
  EXPECT_EQ(flying->GetTargets().get(0), nullptr);
  GetBulletList().Update(1.0f);
  EXPECT_EQ(a->state->health, 100);
  EXPECT_EQ(b->state->health, 75);
}

TEST_F(BulletTest, AShotCarriesAtMost206Targets) {
  Bullet bullet;
  Entity* t = Unit("tank", 2, 0, 0);
  for (int i = 0; i < 206; ++i) ASSERT_TRUE(bullet.AddTarget(t, 1));
  EXPECT_FALSE(bullet.AddTarget(t, 1));
  EXPECT_EQ(bullet.GetTargets().count(), 206);
  EXPECT_EQ(bullet.Serialize().size(), 43u + 6u * 206u);
}

// ---------------------------------------------------------------- the game server's attack

TEST_F(BulletTest, AttackUnitInSinglePlayer) {
  SetGameTime(20.0f);
  Entity* a = Unit("tank", 0, 0, 0);
  Entity* t = Unit("tank", 2, 100, 0);
  GameServer& server = GetGameServer();
  a->state->energy = 9;
  EXPECT_EQ(server.AttackUnit(a, t, nullptr), nullptr);
  a->state->energy = 100;
  server.paused = true;
  EXPECT_EQ(server.AttackUnit(a, t, nullptr), nullptr);
  server.paused = false;
  Bullet* shot = server.AttackUnit(a, t, nullptr);
  ASSERT_NE(shot, nullptr);
  // A unit holds its shot while its attack sequence plays, until the firing moment.
  EXPECT_FALSE(GetBulletList().Contains(shot));
  EXPECT_EQ(a->state->attack_shot, shot);
  // Without a target: an explosion at the attacker.
  a->state->explosionRange = 30;
  Bullet* boom = server.AttackUnit(a, nullptr, nullptr);
  ASSERT_NE(boom, nullptr);
  EXPECT_FLOAT_EQ(boom->GetFlightTime(), 0.1f);
  EXPECT_EQ(boom->GetAttackKind(), kNoAttackKind);
  EXPECT_EQ(boom->GetAttacker(), 0u);
  EXPECT_FLOAT_EQ(boom->GetImpactPoint()[1], 41.5f);
  // An explosion at the attacker is not aimed: it goes into flight at once.
  EXPECT_TRUE(GetBulletList().Contains(boom));
  EXPECT_FLOAT_EQ(boom->GetStartTime(), 20.0f);
  EXPECT_EQ(GetBulletList().Count(), 1u);
}

// In a network game a client asks the server, which fires and sends the shot to every computer
// with the request's SafeID; the clients play the shot they receive.
TEST_F(BulletTest, AttackUnitInANetworkGame) {
  SetGameTime(20.0f);
  Entity* a = Unit("tank", 1, 0, 0);
  Entity* t = Unit("tank", 2, 100, 0);
  a->state->energy = 100;
  GameServer& server = GetGameServer();
  FakeDriver driver;
  driver.players = 3;
  server.SetDriver(&driver);
  NetworkGameFlag() = 1;
  server.missionRunning = true;

  driver.own = 1;
  auto group = std::make_unique<AttackRecord>();
  EXPECT_EQ(server.AttackUnit(a, t, std::move(group)), nullptr);
  EXPECT_EQ(a->state->attack_shot, nullptr);
  ASSERT_EQ(driver.sent.size(), 1u);
  const Bytes request = driver.sent[0].bytes;
  EXPECT_EQ(request, WriteAttackRequest({a->Id(), t->Id()}));
  EXPECT_EQ(driver.sent[0].destination, 200);

  // The server carries out the request of the attacker's owner only.
  driver.server = true;
  driver.own = 0;
  driver.sent.clear();
  driver.Put(request, 2, 10);
  driver.Put(request, 1, 9);
  server.Update();
  ASSERT_NE(a->state->attack_shot, nullptr);
  const int32_t shotId = a->state->attack_shot->GetShotId();
  // What the shot sets off (the attacker's own changes) goes out under SafeIDs of its own.
  ASSERT_FALSE(driver.sent.empty());
  const Sent& announcement = driver.sent.back();
  const Bytes attack = announcement.bytes;
  EXPECT_EQ(attack[0], KVMSG_Attack);
  EXPECT_EQ(attack.size(), 12u + a->state->attack_shot->Serialize().size());
  EXPECT_EQ(announcement.destination, 1000);
  EXPECT_EQ(announcement.presetSafeId, 9);
  for (size_t i = 0; i + 1 < driver.sent.size(); ++i) EXPECT_EQ(driver.sent[i].presetSafeId, -1);
  EXPECT_EQ(driver.preset, -1);

  // A client plays the server's shot: the same shot at the same target.
  a->state->attack_shot_held.reset();
  a->state->attack_shot = nullptr;
  driver.server = false;
  driver.own = 2;
  driver.sent.clear();
  driver.Put(attack, 0, 7);
  server.Update();
  ASSERT_NE(a->state->attack_shot, nullptr);
  EXPECT_EQ(a->state->attack_shot->GetShotId(), shotId);
  for (const Sent& sent : driver.sent) EXPECT_NE(sent.bytes[0], KVMSG_Attack);

  NetworkGameFlag() = 0;
  server.SetDriver(nullptr);
}

}  // namespace
}  // namespace kvz::test
