// The app's YAML writer against yaml-cpp's emitter, and its reader against libyaml and yaml-cpp, on
// the same ~10 MB document.
#include "verdane/common/yaml/yaml.h"
#include "verdane/common/yaml/yaml_builder.h"
#include <benchmark/benchmark.h>
#include <yaml-cpp/yaml.h>

namespace {

// Builds a configuration with 24,500 proxies and 66,000 rules. The values mix what a YAML writer
// must handle: nested maps and lists, numbers, booleans, UTF-8 beyond ASCII, strings holding
// colons and hash signs, and a script with line breaks.
ks::Json makeDocument() {
  ks::Json doc = ks::Json::object();
  doc["mixed-port"] = 7890;
  doc["allow-lan"] = false;
  doc["mode"] = "rule";
  ks::Json proxies = ks::Json::array();
  for (int i = 0; i < 24500; ++i) {
    ks::Json p = ks::Json::object();
    p["name"] = "HK " + std::to_string(i) + " | premium \xE2\x9C\x88";
    p["type"] = i % 2 ? "vmess" : "ss";
    p["server"] = "node" + std::to_string(i) + ".example.net";
    // Ports run from 10000 to 14999 and then start over, so proxy 5000 has 10000 again.
    p["port"] = 10000 + i % 5000;
    p["cipher"] = "aes-128-gcm";
    p["password"] = "p@ss:w0rd#" + std::to_string(i);
    p["udp"] = true;
    ks::Json ws = ks::Json::object();
    ws["path"] = "/ws?ed=2048";
    ws["headers"] = ks::Json{{"Host", "cdn.example.com"}};
    p["ws-opts"] = ws;
    p["alpn"] = ks::Json::array({"h2", "http/1.1"});
    proxies.push_back(p);
  }
  doc["proxies"] = proxies;
  ks::Json rules = ks::Json::array();
  for (int i = 0; i < 66000; ++i) rules.push_back("DOMAIN-SUFFIX,site" + std::to_string(i) + ".com,Proxy");
  doc["rules"] = rules;
  doc["script"] = "function main(config) {\n  return config;\n}\n";
  return doc;
}

// Built on the first call and then shared, so all benchmarks work on the same value. Callers fetch
// it before their timed loop to keep its construction out of the figures.
const ks::Json& document() {
  static const ks::Json doc = makeDocument();
  return doc;
}

// Walks the value recursively and streams it straight into the emitter, with no node tree in
// between. Each map entry must be announced as Key and then Value, and every Begin needs its End
// after the children, or the emitter goes into an error state.
void emitJson(YAML::Emitter& out, const ks::Json& v) {
  switch (v.type()) {
    case ks::Json::value_t::object:
      out << YAML::BeginMap;
      for (auto it = v.begin(); it != v.end(); ++it) {
        out << YAML::Key << it.key() << YAML::Value;
        emitJson(out, it.value());
      }
      out << YAML::EndMap;
      break;
    case ks::Json::value_t::array:
      out << YAML::BeginSeq;
      for (const auto& e : v) emitJson(out, e);
      out << YAML::EndSeq;
      break;
    // Quoting every string keeps texts that look like numbers or booleans as strings, and lets the
    // script's line breaks be written as escapes.
    case ks::Json::value_t::string: out << YAML::DoubleQuoted << v.get_ref<const std::string&>(); break;
    case ks::Json::value_t::boolean: out << v.get<bool>(); break;
    case ks::Json::value_t::number_integer: out << v.get<int64_t>(); break;
    case ks::Json::value_t::number_unsigned: out << v.get<uint64_t>(); break;
    case ks::Json::value_t::number_float: out << v.get<double>(); break;
    default: out << YAML::Null; break;
  }
}

// Copies the value into a yaml-cpp tree, children first, for the benchmark that emits from nodes.
// Scalars are held there as text, so numbers and booleans are formatted here and not during
// emitting.
YAML::Node toNode(const ks::Json& v) {
  switch (v.type()) {
    case ks::Json::value_t::object: {
      YAML::Node n(YAML::NodeType::Map);
      for (auto it = v.begin(); it != v.end(); ++it) n[it.key()] = toNode(it.value());
      return n;
    }
    case ks::Json::value_t::array: {
      YAML::Node n(YAML::NodeType::Sequence);
      for (const auto& e : v) n.push_back(toNode(e));
      return n;
    }
    case ks::Json::value_t::string: return YAML::Node(v.get<std::string>());
    case ks::Json::value_t::boolean: return YAML::Node(v.get<bool>());
    case ks::Json::value_t::number_integer: return YAML::Node(v.get<int64_t>());
    case ks::Json::value_t::number_float: return YAML::Node(v.get<double>());
    default: return YAML::Node();
  }
}

// The rate is based on the bytes this writer produced. Writers may quote and indent differently,
// so output_MB is reported too: a higher MB/s with a larger output need not mean less time for the
// document.
void BM_AppYamlWriter(benchmark::State& state) {
  const auto& doc = document();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = ks::writeYamlUtf8(doc);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(int64_t(bytes) * state.iterations());
  state.counters["output_MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_AppYamlWriter)->Unit(benchmark::kMillisecond);

void BM_YamlCppEmitterFromJson(benchmark::State& state) {
  const auto& doc = document();
  size_t bytes = 0;
  for (auto _ : state) {
    // An emitter accumulates its output, so each round needs a new one; reusing it would append
    // another document and inflate the size.
    YAML::Emitter out;
    emitJson(out, doc);
    bytes = out.size();
    benchmark::DoNotOptimize(out.c_str());
  }
  state.SetBytesProcessed(int64_t(bytes) * state.iterations());
  state.counters["output_MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_YamlCppEmitterFromJson)->Unit(benchmark::kMillisecond);

void BM_YamlCppEmitterFromNode(benchmark::State& state) {
  // The conversion happens once, outside the loop, so this measures emitting alone, whereas
  // BM_YamlCppEmitterFromJson also pays for walking the JSON value. Being static, the tree
  // survives the repeated calls the library makes while it settles on an iteration count.
  static const YAML::Node node = toNode(document());
  size_t bytes = 0;
  for (auto _ : state) {
    YAML::Emitter out;
    out << node;
    bytes = out.size();
    benchmark::DoNotOptimize(out.c_str());
  }
  state.SetBytesProcessed(int64_t(bytes) * state.iterations());
  state.counters["output_MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_YamlCppEmitterFromNode)->Unit(benchmark::kMillisecond);

void BM_AppYamlReader(benchmark::State& state) {
  // The input comes from the app's own writer, as in the other reader benchmarks, so all of them
  // parse identical bytes and their rates, counted on input size, can be compared directly.
  static const std::string text = ks::writeYamlUtf8(document());
  for (auto _ : state) benchmark::DoNotOptimize(ks::loadPlainYaml(text));
  state.SetBytesProcessed(int64_t(text.size()) * state.iterations());
}
BENCHMARK(BM_AppYamlReader)->Unit(benchmark::kMillisecond);

// What making and freeing the read value costs by itself (a copy of it): the floor under the
// reader, whose time is mostly this.
void BM_CopyOfTheReadValue(benchmark::State& state) {
  static const std::string text = ks::writeYamlUtf8(document());
  // The copy is taken from what the reader returned, not from document(), so it has the very shape
  // the reader has to build. The text is kept only to express the cost as a rate over the same
  // bytes.
  static const ks::Json read = ks::loadPlainYaml(text);
  for (auto _ : state) benchmark::DoNotOptimize(ks::Json(read));
  state.SetBytesProcessed(int64_t(text.size()) * state.iterations());
}
BENCHMARK(BM_CopyOfTheReadValue)->Unit(benchmark::kMillisecond);

// The same document through libyaml alone (what the app's reader leaves to it).
void BM_LibyamlReader(benchmark::State& state) {
  static const std::string text = ks::writeYamlUtf8(document());
  // The result is a temporary, so freeing it falls within the timed round, as it does for the
  // other readers.
  for (auto _ : state) benchmark::DoNotOptimize(ks::yaml_detail::readWithLibyaml(text, false));
  state.SetBytesProcessed(int64_t(text.size()) * state.iterations());
}
BENCHMARK(BM_LibyamlReader)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {
// Load returns yaml-cpp's own node tree, in which scalars remain text until asked for, so unlike
// the app's reader it does not end with typed JSON values.
void BM_YamlCppLoad(benchmark::State& state) {
  static const std::string text = ks::writeYamlUtf8(document());
  for (auto _ : state) benchmark::DoNotOptimize(YAML::Load(text));
  state.SetBytesProcessed(int64_t(text.size()) * state.iterations());
}
BENCHMARK(BM_YamlCppLoad)->Unit(benchmark::kMillisecond);
}  // namespace
