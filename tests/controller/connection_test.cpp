// Opening, closing, the all-off operations, the emergency stop and the
// controller's life from creation to destruction.
#include "tests/controller/controller_fixture.h"

namespace tolvek::testing {
namespace {

// Drives the controller through opening, closing, stopping and destruction against a fake serial
// line, and compares the complete list of byte messages written, so order and absence count as
// much as content. Opening sends a probe, then the start-up message, then lamps off and motors
// off; closing sends the last two before it releases the port. Many tests make one step fail and
// then check which messages got out, whether the port is still held and which operation the error
// names.
class ConnectionTest : public ControllerTest {};

// These three answers come from the controller's own fields, so they must work before a port has
// ever been opened, and asking for them must not open one.
TEST_F(ConnectionTest, AFreshControllerReportsItsFieldsWithoutAPort) {
  EXPECT_EQ(box().LampOuts(), 0);
  EXPECT_EQ(box().NotHalt(), kFalse);
  EXPECT_EQ(box().Version(), "1.0.5");
  EXPECT_TRUE(line->opened.empty());
}

// The reply byte is 0x3C here and 0x00 in other tests; opening succeeds with either, so receiving
// a reply is what counts.
TEST_F(ConnectionTest, OpeningProbesThenStartsUpAndSwitchesEverythingOff) {
  line->Answer(kProbe, {0x3C});
  box().OpenInterface(COM3);
  EXPECT_EQ(line->opened, (std::vector<std::string>{link::DeviceForPort(3)}));
  EXPECT_EQ(line->setups, 1);
  EXPECT_EQ(line->writes, (Writes{kProbe, kStartUp, kLampsOff, kMotorsOff}));
  EXPECT_EQ(line->receive_sizes, (std::vector<std::size_t>{12}));  // only the probe reads
  // Opening neither pumps messages nor asks for keys through the host.
  EXPECT_EQ(desk->pumps, 0);
  EXPECT_EQ(desk->key_queries, 0);
}

TEST_F(ConnectionTest, OpeningAnExplicitDeviceRunsTheSameSequence) {
  line->Answer(kProbe, {0x00});
  box().OpenInterface(std::string("/dev/ttyUSB0"));
  EXPECT_EQ(line->opened, (std::vector<std::string>{"/dev/ttyUSB0"}));
  EXPECT_EQ(line->writes, (Writes{kProbe, kStartUp, kLampsOff, kMotorsOff}));
}

// An emergency stop set before opening does not carry over into the new connection.
TEST_F(ConnectionTest, OpeningClearsALatchedStop) {
  box().NotHalt(kTrue);
  OpenBox();
  EXPECT_EQ(box().NotHalt(), kFalse);
  EXPECT_EQ(box().LampOuts(), 0);
}

TEST_F(ConnectionTest, APortThatCannotBeOpenedRaisesComProblemAndSendsNothing) {
  line->fail_open = true;
  EXPECT_TRUE(RaisesComProblem([&] { box().OpenInterface(COM2); }));
  EXPECT_TRUE(line->writes.empty());
  // The not-open error proves that the failed attempt left the controller closed.
  EXPECT_TRUE(RaisesNotOpen([&] { box().ClearLamps(); }, "Tolvek.ClearLamps"));
}

// No answer is prepared, so the probe goes out and nothing comes back. The start-up message is
// then skipped, but the outputs are still switched off and the port is released.
TEST_F(ConnectionTest, ASilentBoxIsSwitchedOffAndReleased) {
  box().NotHalt(kTrue);
  EXPECT_TRUE(RaisesRavixProblem([&] { box().OpenInterface(COM1); }, "Tolvek.OpenInterface"));
  EXPECT_EQ(line->writes, (Writes{kProbe, kLampsOff, kMotorsOff}));
  EXPECT_EQ(line->closes, 1);
  EXPECT_FALSE(line->open);
  EXPECT_EQ(box().NotHalt(), kTrue);  // the flag is cleared only after a reply
  EXPECT_TRUE(RaisesNotOpen([&] { box().ClearMotors(); }, "Tolvek.ClearMotors"));
}

// A failed probe transfer leaves the controller open with its port, so that
// the client can still close it.
TEST_F(ConnectionTest, AFailedProbeTransferLeavesTheControllerOpen) {
  for (const bool fail_write : {true, false}) {
    SCOPED_TRACE(fail_write ? "write fails" : "read fails");
    line->failing_sends = fail_write ? std::set<Bytes>{kProbe} : std::set<Bytes>{};
    line->fail_receive = !fail_write;
    // An answer is ready in both passes, so the failure comes from the transfer and not from a
    // silent box, which would have closed the port.
    line->Answer(kProbe, {0x00});
    EXPECT_TRUE(RaisesRavixProblem([&] { box().OpenInterface(COM1); }, "Tolvek.OpenInterface"));
    EXPECT_TRUE(line->open);
    // The faults must be lifted before closing, and closing must succeed, because the second pass
    // opens the same controller again.
    line->failing_sends.clear();
    line->fail_receive = false;
    line->ClearWrites();
    box().CloseInterface();
    EXPECT_EQ(line->writes, (Writes{kLampsOff, kMotorsOff}));
    EXPECT_FALSE(line->open);
  }
}

// writes holds what got through and failed_writes what did not. The start-up message moves to the
// second list, and opening carries on with switching off.
TEST_F(ConnectionTest, AFailedStartUpWriteIsIgnored) {
  line->Answer(kProbe, {0x00});
  line->failing_sends = {kStartUp};
  box().OpenInterface(COM1);
  EXPECT_EQ(line->writes, (Writes{kProbe, kLampsOff, kMotorsOff}));
  EXPECT_EQ(line->failed_writes, (Writes{kStartUp}));
}

TEST_F(ConnectionTest, ClosingSwitchesOffAndReleasesOnceAndDoesNothingWhenClosed) {
  // Closing before any opening must be harmless; the second of the two calls further down checks
  // the same after a real close.
  box().CloseInterface();
  EXPECT_TRUE(line->writes.empty());
  OpenBox();
  box().CloseInterface();
  box().CloseInterface();
  EXPECT_EQ(line->writes, (Writes{kLampsOff, kMotorsOff}));
  EXPECT_EQ(line->closes, 1);
  EXPECT_TRUE(RaisesNotOpen([&] { box().SetMotors(0); }, "Tolvek.SetMotors"));
}

// A failed outputs-off write keeps the port, so a retry can still switch the
// motors off.
TEST_F(ConnectionTest, AFailedOutputsOffWriteKeepsThePortForARetry) {
  // The message to fail, the member the error names, and what was written before the failure.
  // Lamps go first, so their failure leaves the motor message unsent, while a motor failure comes
  // after lamps off.
  struct Case {
    Bytes failing;
    const char* source;
    Writes written;
  };
  for (const Case& c : {Case{kLampsOff, "Tolvek.ClearLamps", {}},
                        Case{kMotorsOff, "Tolvek.ClearMotors", {kLampsOff}}}) {
    SCOPED_TRACE(c.source);
    OpenBox();
    line->failing_sends = {c.failing};
    EXPECT_TRUE(RaisesRavixProblem([&] { box().CloseInterface(); }, c.source));
    EXPECT_EQ(line->writes, c.written);
    EXPECT_TRUE(line->open);
    line->failing_sends.clear();
    line->ClearWrites();
    // The retry sends both messages again, even when lamps off had already succeeded.
    box().CloseInterface();
    EXPECT_EQ(line->writes, (Writes{kLampsOff, kMotorsOff}));
    EXPECT_FALSE(line->open);
  }
}

TEST_F(ConnectionTest, ClearLampsResetsTheRecordOnlyAfterASuccessfulWrite) {
  OpenBox();
  box().SetLamps(0x30);
  line->failing_sends = {kLampsOff};
  EXPECT_TRUE(RaisesRavixProblem([&] { box().ClearLamps(); }, "Tolvek.ClearLamps"));
  // The record still shows 0x30, since the lamps were never told to go out.
  EXPECT_EQ(box().LampOuts(), 0x30);
  line->failing_sends.clear();
  box().ClearLamps();
  EXPECT_EQ(box().LampOuts(), 0);
}

// --- Mended: opening an open controller ------------------------------------

TEST_F(ConnectionTest, OpeningAnOpenControllerClosesItFirst) {
  OpenBox();
  line->Answer(kProbe, {0x00});
  box().OpenInterface(COM2);
  // The first pair closes the old connection; the last pair belongs to the opening sequence of the
  // new one.
  EXPECT_EQ(line->writes, (Writes{kLampsOff, kMotorsOff, kProbe, kStartUp, kLampsOff, kMotorsOff}));
  EXPECT_EQ(line->closes, 1);
  EXPECT_EQ(line->lost_handles, 0);
  EXPECT_EQ(line->opened.back(), link::DeviceForPort(2));
}

TEST_F(ConnectionTest, AFailedCloseBeforeReopeningPassesOutAndKeepsTheControllerOpen) {
  OpenBox();
  line->failing_sends = {kLampsOff};
  EXPECT_TRUE(RaisesRavixProblem([&] { box().OpenInterface(COM2); }, "Tolvek.ClearLamps"));
  // Still one entry: the second port is not tried while the first cannot be closed properly.
  EXPECT_EQ(line->opened.size(), 1u);
  EXPECT_TRUE(line->open);
  EXPECT_EQ(line->lost_handles, 0);
  line->failing_sends.clear();
  box().ClearMotors();  // still open, on the first port
  EXPECT_EQ(line->writes, (Writes{kMotorsOff}));
}

// Here closing works and opening fails, so the old port is already gone and the controller ends up
// closed.
TEST_F(ConnectionTest, AFailedReopenLeavesNoPortBehind) {
  OpenBox();
  line->fail_open = true;
  EXPECT_TRUE(RaisesComProblem([&] { box().OpenInterface(COM1); }));
  EXPECT_EQ(line->closes, 1);
  EXPECT_FALSE(line->open);
  EXPECT_EQ(line->lost_handles, 0);
}

// --- Emergency stop ---------------------------------------------------------

TEST_F(ConnectionTest, NotHaltStoresTheRawBooleanAndAnyNonZeroValueStops) {
  OpenBox();
  // VARIANT_TRUE is only one of many non-zero values. The closing kFalse shows the stop being
  // released, as the motor message then goes out normally.
  for (const Boolean value : {kTrue, Boolean{1}, Boolean{2}, Boolean{0x7FFF}, kFalse}) {
    SCOPED_TRACE(value);
    box().NotHalt(value);
    EXPECT_EQ(box().NotHalt(), value);
    line->ClearWrites();
    box().SetMotors(0x01);
    EXPECT_EQ(line->writes, (value != 0 ? Writes{kLampsOff, kMotorsOff} : Writes{{0x0A, 0x01}}));
  }
  box().CloseInterface();
  box().NotHalt(kTrue);  // works on a closed controller too
  EXPECT_EQ(box().NotHalt(), kTrue);
}

// The stop is not a single event: three calls produce three switch-off pairs, and none of the lamp
// commands gets through.
TEST_F(ConnectionTest, ALatchedStopSwitchesOffAtEveryCheckUntilReleased) {
  OpenBox();
  box().SetLamps(0xFF);
  box().NotHalt(kTrue);
  for (int call = 0; call < 3; ++call) box().SetLamp(rvxL0, rvxOn);
  EXPECT_EQ(line->writes, (Writes{{0x14, 0xFF}, kLampsOff, kMotorsOff, kLampsOff, kMotorsOff,
                                  kLampsOff, kMotorsOff}));
  EXPECT_EQ(box().LampOuts(), 0);
  box().NotHalt(kFalse);
  line->ClearWrites();
  box().SetLamp(rvxL0, rvxOn);
  // Only lamp 0 is lit. The stop cleared the record, so the bits of the earlier 0xFF do not
  // return.
  EXPECT_EQ(line->writes, (Writes{{0x14, 0x01}}));
}

// --- Mended: destruction of an open controller ------------------------------

TEST_F(ConnectionTest, DestroyingAnOpenControllerSwitchesOffAndReleasesThePort) {
  OpenBox();
  // The fake line is shared with the test, so its log can still be read after the controller is
  // gone.
  ravix.reset();
  EXPECT_EQ(line->writes, (Writes{kLampsOff, kMotorsOff}));
  EXPECT_FALSE(line->open);
  EXPECT_EQ(line->closes, 1);
}

TEST_F(ConnectionTest, DestroyingAClosedControllerSendsNothing) {
  ravix.reset();
  EXPECT_TRUE(line->writes.empty());
  // Nothing may even be attempted, so the failed writes are checked as well.
  EXPECT_TRUE(line->failed_writes.empty());
}

// CloseInterface keeps the port after a failed write so that the client can retry. After
// destruction nobody could, so the port is released regardless and the error is swallowed.
TEST_F(ConnectionTest, DestructionDropsACloseErrorAndReleasesThePortAllTheSame) {
  for (const Bytes& failing : {kLampsOff, kMotorsOff}) {
    SCOPED_TRACE(failing[0]);
    // Each pass destroys its controller and needs a new one, with a new line whose count of closes
    // starts again.
    line = std::make_shared<FakeLine>();
    ravix.emplace(std::make_unique<FakePort>(line), std::make_unique<FakeHost>(desk));
    OpenBox();
    line->failing_sends = {failing};
    EXPECT_NO_THROW(ravix.reset());
    EXPECT_FALSE(line->open);
    EXPECT_EQ(line->closes, 1);
  }
}

}  // namespace
}  // namespace tolvek::testing
