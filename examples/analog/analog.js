// Shows the four analog inputs of a Ravix box as bars, a few times a second,
// until Escape is pressed (or the given number of rounds is done).
//
//   cscript //nologo analog.js [PORT [ROUNDS]]      PORT 1 = COM1 (default)
var args = WScript.Arguments;
var port = args.length > 0 ? parseInt(args(0), 10) : 1;
var rounds = args.length > 1 ? parseInt(args(1), 10) : 0;  // 0: until Escape
var NO_REPLY = 131071;  // what GetAnalog gives when the box does not answer
var BAR_WIDTH = 20;

function bar(value) {
  if (value == NO_REPLY) return "[" + repeat(" ", BAR_WIDTH) + "] ---";
  var filled = Math.round(value * BAR_WIDTH / 255);
  return "[" + repeat("#", filled) + repeat(" ", BAR_WIDTH - filled) + "] " + pad(value);
}

function repeat(text, count) {
  var result = "";
  for (var i = 0; i < count; i++) result += text;
  return result;
}

function pad(value) {
  var text = "" + value;
  while (text.length < 3) text = " " + text;
  return text;
}

// Error numbers reach JScript as the whole status code, 0x800A7531 for 30001.
function explain(error) {
  return "error " + (error.number & 0xFFFF) + ": " + error.description;
}

var ravix = new ActiveXObject("Tolvek.TolvekRavix");
try {
  ravix.OpenInterface(port);
} catch (error) {
  WScript.Echo("COM" + port + ": " + explain(error));
  WScript.Quit(1);
}
try {
  // Finish() is true once Escape is pressed; the library then has switched
  // the outputs off. Pause keeps a few readings a second.
  for (var round = 1; (rounds == 0 || round <= rounds) && !ravix.Finish(); round++) {
    var readings = [];
    for (var input = 1; input <= 4; input++) {
      readings.push("A" + input + " " + bar(ravix.GetAnalog(input)));
    }
    WScript.Echo(readings.join("  "));
    ravix.Pause(250);
  }
  ravix.CloseInterface();
} catch (error) {
  WScript.Echo(explain(error));
  WScript.Quit(1);
}
