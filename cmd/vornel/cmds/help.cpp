// The help topics: one text per topic, with colour markup. A word set
// green in square brackets ("[@>exit<@]") names another topic.
#include <algorithm>
#include <array>
#include <string_view>

#include <fmt/format.h>

#include "cmd/vornel/cmds/cmds.h"
#include "cmd/vornel/cmds/help.h"
#include "cmd/vornel/parse/display.h"
#include "support/format.h"

namespace vornel::cmds {

namespace {

// Examples show a command line after the prompt and the reply below it.
constexpr std::array<HelpTopic, 23> kHelpTopics = {{
    {"",
     "\n"
     "The @>help<@ command can be used to view help documentation for commands and concepts.\n"
     "When accessing the help docs, colored words in square brackets indicate other valid help strings.\n"
     "Use the [@>exit<@] command to close the Vornel REPL.\n"
     "\n"
     "getting started:\n"
     "- [@>register<@] command: create new [@>users<@]\n"
     "- [@>compile<@] command:  create new [@>logics<@]\n"
     "- [@>get<@] [@>set<@] [@>wipe<@]: access, modify and clear values in the session [@>memory<@], [@>config<@] or [@>designated<@] users\n"
     "- [@>convert<@] command: convert [@>manifest<@] files between different file and code forms\n"
     "- [@>invoke<@] [@>deploy<@]:  perform deploy or invoke logic calls\n"},
    {"exit",
     "\n"
     "The @>exit<@ command can be used to close the Vornel REPL. This closes the session, wipes all memory variables\n"
     "and saves all entities to the [@>inventory<@] file. The @>ctrl-c (^C)<@ interrupt can also be used for the same effect\n"
     "If the save fails, the error is shown and the REPL stays open: use @>exit<@ to try again or @>exit!<@ to close it\n"
     "without saving (exit status 1). In a formula, @>exit!<@ ends the formula without saving, with exit status 1 too.\n"
     "A save that failed only while finishing has happened: the REPL closes (exit status 1) and the next session\n"
     "finishes it. A session that changed nothing writes nothing.\n"},
    {"set",
     "\n"
     "The @>set<@ command can be used to set the value for [@>memory<@] values for a given identifier.\n"
     "It can also be used to set the value of config values [@>config<@] or designated participants [@>designated<@]\n"
     "\n"
     "usage:\n"
     "@>set [identifier] [value]<@\n"
     "@>set [prefix].[identifier] [value]<@\n"
     "\n"
     "examples:\n"
     ">>> set addr1 0xf6cd8ee6a29ec442dbbf9c6124dd3aeb833ef58052237d521654740857716b34\n"
     "addr1: 0xf6cd8ee6a29ec442dbbf9c6124dd3aeb833ef58052237d521654740857716b34\n"},
    {"get",
     "\n"
     "The @>get<@ command can be used to get the value for [@>memory<@] variables for a given identifier.\n"
     "It can also be used to get the value of [@>config<@] values or [@>designated<@] participants.\n"
     "Entities like [@>users<@] and [@>logics<@] can also be inspected using this command.\n"
     "\n"
     "usage:\n"
     "@>get [identifier]<@\n"
     "@>get [entity].[identifier]<@\n"
     "@>get [prefix].[identifier]<@\n"
     "\n"
     "example:\n"
     ">>> get addr1\n"
     "addr1: 0xf6cd8ee6a29ec442dbbf9c6124dd3aeb833ef58052237d521654740857716b34\n"},
    {"wipe",
     "\n"
     "The @>wipe<@ command can be used to remove the value of [@>memory<@] variables for a given identifier.\n"
     "It can also be used to unset the value of [@>designated<@] participants and \n"
     "remove entities like [@>users<@] and [@>logics<@] from the lab inventory.\n"
     "\n"
     "usage:\n"
     "@>wipe [identifier]<@\n"
     "@>wipe [entity].[identifier]<@\n"
     "@>wipe [prefix].[identifier]<@\n"
     "\n"
     "example:\n"
     ">>> wipe addr1\n"
     "addr1 wiped\n"},
    {"memory",
     "\n"
     "@>Memory Variables<@ are session memory values that can be used for holding values that can be used during \n"
     "logic calls with the [@>invoke<@] and [@>deploy<@] commands. Memory variables are flushed after each session.\n"
     "They can be manipulated with the [@>get<@] and [@>set<@] commands and follow the [@>argument<@] value rules.\n"},
    {"config",
     "\n"
     "The @>Vornel<@ configuration can be accessed and modified with the [@>get<@] and [@>set<@] commands by using \n"
     "the 'config' prefix for the identifier. Supported values for the config parameter identifiers are listed below.\n"
     "The configuration stored within the environment's '[@>inventory<@] file. It should only be modified while the \n"
     "lab is not active, otherwise it will revert to the in-memory value when the lab environment is closed. \n"
     "\n"
     "Config Parameters\n"
     "-----------------\n"
     "basefuel: [uint] The determines how much FUEL is used for logic calls (default: 10000)\n"
     "hexbigint: [bool] This determines whether arbitrary sized numbers are represented as a hex string.\n"
     "hexbytes: [bool] This determines whether bytes data are represented as a hex string.\n"
     "\n"
     "usage:\n"
     "@>get config.[param]<@\n"
     "@>set config.[param] [argument]<@\n"
     "\n"
     "example:\n"
     ">>> get config.basefuel\n"
     "config.basefuel: 10000\n"
     ">>> set config.basefuel 50000\n"
     "config.basefuel: 50000\n"},
    {"designated",
     "\n"
     "@>Designated<@ participants are special users who are used as the default @>sender<@ and/or @>receiver<@ for logic \n"
     "calls when applicable. The referenced [@>users<@] must already exist in the lab [@>inventory<@]. Designated users\n"
     "can be accessed and modified with the [@>get<@] and [@>set<@] commands and are persisted across multiple sessions.\n"
     "\n"
     "usage:\n"
     "@>get designated.[actor]<@\n"
     "@>set designated.[actor] [username]<@\n"
     "@>wipe designated.[actor]<@\n"
     "\n"
     "example:\n"
     ">>> get designated.receiver\n"
     "designated.receiver: bob\n"
     ">>> set designated.sender alice\n"
     "designated.sender: ref<alice>\n"
     ">>> wipe designated.sender\n"
     "wiped designated.sender\n"},
    {"manifest",
     "\n"
     "@>Manifests<@ are composite deployment artifacts for [@>logics<@] and are usually found as JSON, YAML or ZUNA files.\n"
     "Logic Manifest Spec: docs/manifest.md \n"
     "\n"
     "Vornel can manipulate Manifests to [@>deploy<@] as a logic or [@>convert<@] to other formats using the manifest\n"
     "expression which accepts either a relative filepath (string) or a raw manifest bytes (hex-encoded zuna data). \n"
     "Using the expression directly will print the manifest back in its hex-encoded zuna form.\n"
     "\n"
     "supported expression formats:\n"
     "@>manifest(\"[filepath]\")<@\n"
     "@>manifest([hex-encoded zuna])<@\n"},
    {"convert",
     "\n"
     "The @>convert<@ can be used to convert a [@>manifest<@] into other encoding formats \n"
     "(with the @>as<@ preposition) or code formats (with the @>into<@ preposition). \n"
     "\n"
     "Supported Encoding Values: @>JSON<@, @>YAML<@ and @>ZUNA<@\n"
     "Supported Codeform Values: @>BIN<@, @>HEX<@ and @>ASM<@\n"
     "\n"
     "usage:\n"
     "@>convert manifest(...) as [encoding]<@\n"
     "@>convert manifest(...) into [codeform]<@\n"
     "\n"
     "examples:\n"
     ">>> convert manifest(\"./manifests/ledger.yaml\") as JSON\n"
     "{\n"
     "  \"syntax\": \"0.1.0\",\n"
     "  \"engine\": {\n"
     "    \"kind\": \"VOLM\",\n"
     "    \"flags\": null\n"
     "  },\n"
     "  \"elements\": [...]\n"
     "}\n"
     ">>> convert manifest(\"./manifests/ledger.yaml\") as ZUNA\n"
     "0x0e...\n"
     ">>> convert manifest(\"./manifests/ledger.yaml\") into HEX\n"
     "syntax: 0.1.0\n"
     "engine:\n"
     "  kind: VOLM\n"
     "  flags: ~\n"
     "elements:\n"
     "  ...\n"
     "      executes:\n"
     "        bin: ~\n"
     "        hex: 0x11010010000105000000\n"
     "        asm: ~\n"},
    {"argument",
     "\n"
     "@>Argument Value Rules<@ are applied when parsing values for logic calls as well as for the [@>set<@] command.\n"
     "Once a value has been stored to the session memory it can be used in various commands with its identifier.\n"
     "\n"
     "supported formats:\n"
     "- @>Integer<@ (Ex: 100, -934343, 329429352)\n"
     "- @>String<@ (Ex: \"hello\", \"Vornel Lab\")\n"
     "- @>Boolean<@ (Ex: true, True, TRUE, false, False, FALSE)\n"
     "- @>Bytes/Address<@ (Ex: 0xf6cd8ee6a29ec442dbbf9c6124dd3aeb833ef58052237d521654740857716b34)\n"
     "- @>Lists<@ (Ex: [256, 2345], [\"foo\", \"bar\"])\n"
     "- @>Mappings<@ (Ex: {\"a\": 123, \"b\": 345}, {456: \"foo\", 123: \"bar\"}) // value keys\n"
     "- @>Objects<@ (Ex: {a: 123, b: 345}, {name: \"alice\", age: 45})     // ident keys\n"},
    {"inventory",
     ""},
    {"users",
     "\n"
     "@>Users<@ are entities in Vornel that represent participants in logic interactions.\n"
     "The list of all registered users can be accessed with the @>users<@ command.\n"
     "\n"
     "They can be created with the [@>register<@] command and have a unique address and full \n"
     "context state. They can be [@>designated<@] as the default sender or receiver for logic calls.\n"
     "User information can be accessed with [@>get<@] command and they can be removed with the [@>wipe<@] command.\n"
     "\n"
     "usage:\n"
     "@>users<@: list all registered users \n"
     "@>get users.[username]<@: inspect a specific user\n"
     "@>wipe users.[username]<@: remove a specific user\n"},
    {"logics",
     "\n"
     "@>Logics<@ are entities in Vornel that represent executable code in logic interactions.\n"
     "The list of all compiled logics can be accessed with the @>logics<@ command.\n"
     "\n"
     "They can be created with the [@>compile<@] command using a raw [@>manifest<@] or file and have a unique address, \n"
     "along with a full context state. If a logic is stateful, a [@>deploy<@] must occur before it is ready for use.\n"
     "Logic information can be accessed with [@>get<@] command and they can be removed with the [@>wipe<@] command.\n"
     "\n"
     "usage:\n"
     "@>logics<@: list all compiled logics \n"
     "@>get logics.[name]<@: inspect a specific logic\n"
     "@>wipe logics.[name]<@: remove a specific logic\n"},
    {"engines",
     "The @>engines<@ command can be used to list all supported engines and their versions"},
    {"register",
     "\n"
     "The @>register<@ command can be used to register and create [@>users<@] with Vornel.\n"
     "They can be registered with a specific address or a randomly generated if not provided.\n"
     "\n"
     "usage:\n"
     "@>register [username]<@\n"
     "@>register [username] as [address]<@\n"
     "\n"
     "examples:\n"
     ">>> register alice\n"
     "user 'alice' created with address '0x3c6e0b8a9c15224a8228b9a98ca1531d1c9a1c7a2f8a9f35c1c3f1d6e5b7a901'\n"
     ">>> register bob as 0xf6cd8ee6a29ec442dbbf9c6124dd3aeb833ef58052237d521654740857716b34\n"
     "user 'bob' created with address '0xf6cd8ee6a29ec442dbbf9c6124dd3aeb833ef58052237d521654740857716b34'\n"},
    {"compile",
     "\n"
     "The @>compile<@ command can be used to compile and create [@>logics<@] with Vornel.\n"
     "They can be compiled with a valid [@>manifest<@] expression and have a randomly generated address.\n"
     "\n"
     "usage:\n"
     "@>compile [name] from manifest(...)<@\n"
     "\n"
     "examples:\n"
     ">>> compile Ledger from manifest(\"./manifests/ledger.yaml\")\n"
     "logic 'Ledger' [0800005e1c0d6b7f3a2e4c8d9b0a1f2e3d4c5b6a798897a6b5c4d3e2f1a0b9c8d7e6f5] compiled with 100 FUEL\n"},
    {"callencode",
     "\n"
     "The @>callencode<@ command can be used to encode calldata for logic calls.\n"
     "The generated calldata is a ZUNA doc-encoded hex string of the call object.\n"
     "The input object can be provided as a literal or accessed from the session [@>memory<@].\n"
     "\n"
     "usage:\n"
     "@>callencode [identifier]<@\n"
     "@>callencode [object]<@\n"
     "\n"
     "examples:\n"
     ">>> set A 500\n"
     "A: 500\n"
     ">>> set B \"Ledger\"\n"
     "B: Ledger\n"
     ">>> set C {name: A, value: B}\n"
     "C: map[name:ref<A> value:ref<B>]\n"
     ">>> callencode C\n"
     "0x0d5f064576c5016e616d650301f476616c7565064c6564676572\n"
     ">>> callencode {name: A, value: B}\n"
     "0x0d5f064576c5016e616d650301f476616c7565064c6564676572\n"},
    {"calldecode",
     "\n"
     "The @>calldecode<@ command can be used to decode the raw output data from logic calls.\n"
     "The output data can be provided as raw bytes or accessed from the session [@>memory<@].\n"
     "\n"
     "usage:\n"
     "@>calldecode [identifier] from [name].[callsite]<@\n"
     "@>calldecode [object data] from [name].[callsite]<@\n"
     "\n"
     "examples:\n"
     ">>> set A 0x0d2f06256f6b02\n"
     "A: 0x0d2f06256f6b02\n"
     ">>> calldecode A from Ledger.Mint!\n"
     "Outputs ||| ok: true \n"
     ">>> calldecode 0x0d2f06256f6b02 from Ledger.Mint!\n"
     "Outputs ||| ok: true \n"},
    {"errdecode",
     "\n"
     "The @>errdecode<@ command can be used to decode the error data returned by logic calls.\n"
     "The given error data is decoded for the error object of the respective [@>engines<@] and printed.\n"
     "The error data can be provided as raw bytes or accessed from the session memory.\n"
     "\n"
     "usage:\n"
     "@>errdecode [error data] from [engine]<@\n"
     "@>errdecode [identifier] from [engine]<@\n"
     "\n"
     "examples:\n"
     ">>> errdecode 0x0e7f069602d002d1026275696c74696e2e43616c6c4572726f72626f6f6d from VOLM\n"
     "volm.Exception [builtin.CallError] [Revert: false]\n"
     "error: boom\n"
     ">>> set err 0x0e7f069602d002d1026275696c74696e2e43616c6c4572726f72626f6f6d\n"
     "err: 0x0e7f069602d002d1026275696c74696e2e43616c6c4572726f72626f6f6d\n"
     ">>> errdecode err from VOLM\n"
     "volm.Exception [builtin.CallError] [Revert: false]\n"
     "error: boom\n"},
    {"slothash",
     "\n"
     "The @>slothash<@ command can be used to generate storage slot keys.\n"
     "The storage slot represents then key for positional information in a [logics] state.\n"
     "Currently it only supports a simple slot hashing by accepting a uint8 slot and \n"
     "returning its hash, but this will be extended when VOLM's storage layer is complete.\n"
     "\n"
     "usage:\n"
     "@>slothash [slot]<@\n"
     "\n"
     "examples:\n"
     ">>> slothash 0\n"
     "03170a2e7597b7b7e3d84c05391d139a62b157e78786d8c082f29dcf4c111314\n"},
    {"invoke",
     "\n"
     "The @>invoke<@ command can be used to make a logic call with the interaction type IxLogicInvoke.\n"
     "The [@>logics<@] name must already exist and have the given callsite which must be an invokable.\n"
     "\n"
     "An invokable can only be called if the logic is marked as ready (defaults to false if the compiled logic has a persistent state).\n"
     "It is required to [@>deploy<@] an unready logic before it can be the target of an invoke command.\n"
     "\n"
     "The calldata for the logic call can be provided as a series of key value pairs (call arguments) which would \n"
     "follow the [@>argument<@] value rules and be encoded with the runtime CallEncoder for the input callsite.\n"
     "Alternately, the calldata can be directly provided as raw bytes which ZUNA doc-encoded in its hex string \n"
     "form. This raw format of the calldata can be generated using the [@>callencode<@] command.\n"
     "\n"
     "usage:\n"
     "@>invoke [name].[callsite]([call arguments])<@ \n"
     "@>invoke [name].[callsite]([raw calldata])<@ \n"
     "\n"
     "examples:\n"
     ">>> invoke Ledger.BalanceOf(addr: 0xf6cd8ee6a29ec442dbbf9c6124dd3aeb833ef58052237d521654740857716b34)\n"
     "Execution Complete! [90 FUEL]\n"
     "Execution Outputs ||| balance: 100000000 \n"
     ">>> invoke Ledger.BalanceOf(0x0d2f06456164647206f6cd8ee6a29ec442dbbf9c6124dd3aeb833ef58052237d521654740857716b34)\n"
     "Execution Complete! [90 FUEL]\n"
     "Execution Outputs ||| balance: 100000000 \n"
     ">>> invoke Ledger.Transfer!(to: 0x3c6e0b8a9c15224a8228b9a98ca1531d1c9a1c7a2f8a9f35c1c3f1d6e5b7a901, amount: 500000000)\n"
     "Execution Failed! [405 FUEL]\n"
     "Error Data: 0x0e6f0666ae05b10d737472696e6762616c616e6365203130303030303030302069732062656c6f77203530303030303030303f06e60172756e74696d652e726f6f742829726f7574696e652e5472616e73666572212829205b3078365d202e2e2e205b307831333a205448524f57203078325d\n"
     ">>> errdecode 0x0e6f0666ae05b10d737472696e6762616c616e6365203130303030303030302069732062656c6f77203530303030303030303f06e60172756e74696d652e726f6f742829726f7574696e652e5472616e73666572212829205b3078365d202e2e2e205b307831333a205448524f57203078325d from VOLM\n"
     "volm.Exception [string] [Revert: false]\n"
     "error: balance 100000000 is below 500000000\n"
     "-| routine.Transfer!() [0x6] ... [0x13: THROW 0x2]\n"
     "--| runtime.root()\n"
     ">>> calldecode 0x0d2f067562616c616e63650305f5e100 from Ledger.BalanceOf\n"
     "Outputs ||| balance: 100000000 \n"},
    {"deploy",
     "\n"
     "The @>deploy<@ command can be used to make a logic call with the interaction type IxLogicDeploy.\n"
     "The [@>logics<@] name must already exist and have the given callsite which must be a deployer.\n"
     "\n"
     "A deployer can only be called if the logic is marked as not ready (defaults to false if the compiled logic has a persistent state).\n"
     "Once, deployed, it is marked as @>ready<@ and cannot be the target of the deploy command again but can be used with [@>invoke<@].\n"
     "\n"
     "The calldata for the logic call can be provided as a series of key value pairs (call arguments) which would \n"
     "follow the [@>argument<@] value rules and be encoded with the runtime CallEncoder for the input callsite.\n"
     "Alternately, the calldata can be directly provided as raw bytes which ZUNA doc-encoded in its hex string \n"
     "form. This raw format of the calldata can be generated using the [@>callencode<@] command.\n"
     "\n"
     "usage:\n"
     "@>deploy [name].[callsite]([call arguments])<@ \n"
     "@>deploy [name].[callsite]([raw calldata])<@ \n"
     "\n"
     "examples:\n"
     ">>> set addr1 0xf6cd8ee6a29ec442dbbf9c6124dd3aeb833ef58052237d521654740857716b34\n"
     "addr1: 0xf6cd8ee6a29ec442dbbf9c6124dd3aeb833ef58052237d521654740857716b34\n"
     ">>> deploy Ledger.Seeder!(name: \"Ledger\", symbol: \"LED\", supply: 100000000, seeder: addr1)\n"
     "Execution Complete! [150 FUEL]\n"
     ">>> deploy Ledger.Seeder!(0x0def010645b6019502a6068507d607b5086e616d65064c656467657273656564657206f6cd8ee6a29ec442dbbf9c6124dd3aeb833ef58052237d521654740857716b34737570706c790305f5e10073796d626f6c064c4544)\n"
     "Execution Complete! [150 FUEL]\n"},
}};

// The six characters are the ones std::isspace accepts in the "C" locale, compared directly. That
// keeps the test independent of the locale and defined for every char value: std::isspace needs a
// value that fits unsigned char, while here a byte above 0x7f, such as part of a UTF-8 sequence,
// simply equals none of the six and counts as text. A NUL is not a space either.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Narrows the view from both ends without copying or changing the characters, so the result points
// into the storage of the argument and lasts only as long as that does. Whitespace between the
// first and last other character stays, which keeps the blank lines and indentation inside a help
// text. Each loop checks empty() first because front() and back() are undefined on an empty view.
// For "\n a b \n" the first loop drops two characters, the second drops two more, and "a b" is
// left.
std::string_view trim(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  // A text of nothing but whitespace arrives here as an empty view: the first loop uses it up and
  // the second then has nothing to test. An empty argument passes both loops untouched. A caller
  // that needs the text beyond the life of its source has to copy it.
  return text;
}

}  // namespace

// Gives a read-only view of the whole table in its written order, beginning with the entry whose
// topic is the empty string. The array has static storage, so the span stays valid for the whole
// run and nothing is copied. The texts come as stored, with their outer newlines and the @> <@
// markup, since trimming and colouring happen only when a help command is run. The bound of 23 has
// to change along with the table: more entries than that do not compile, while fewer would leave
// blank entries at the end of this span.
std::span<const HelpTopic> HelpTopics() { return kHelpTopics; }

// Looks the topic up in the table, trims the text it finds and has the session colour it. The
// environment serves only that last step; the lookup depends on nothing but the table and
// cmd.topic. An unknown topic is answered with an ordinary output string, as with the other
// commands, so the caller cannot tell it from a help page except by its wording.
std::string Run(core::Environment& env, const HelpCommand& cmd) {
  // The match is on the whole topic and is case-sensitive, with no prefix search: "exit" finds its
  // page, "Exit" and "exi" do not. An empty topic needs no branch of its own, because the first
  // entry has "" as its name and holds the general page. The scan stops at the first match, so
  // topic names must stay unique; a second entry with the same name could never be shown by this
  // command. The lambda may hold cmd by reference because it is used only during this call.
  const auto it = std::find_if(kHelpTopics.begin(), kHelpTopics.end(),
                               [&](const HelpTopic& t) { return t.topic == cmd.topic; });
  // This return has to come before the use of it->text below, as the end iterator must not be
  // dereferenced. The topic is repeated from the command line, so it goes through EscapeControls
  // before it becomes part of the output. The message also skips Colorize, which means that an @>
  // typed in the topic is not read as colour markup here. A topic of foo gives: no help found for
  // 'foo'.
  if (it == kHelpTopics.end()) return fmt::format("no help found for '{}'", support::EscapeControls(cmd.topic));
  // Most texts start and end with a newline so that they read well in the table; trimming takes
  // these off, so the reply begins and ends with visible text. The invoke page loses two
  // characters at its end, the newline and the space before it, while the engines page has no
  // outer whitespace and passes unchanged. Trimming first works on a view of the table, with no
  // copy, and it cannot split a marker, because @> and <@ contain no whitespace. The table keeps
  // its markup, so the same entry can be coloured again on the next call.
  return env.Colorize(trim(it->text));
}

}  // namespace vornel::cmds
