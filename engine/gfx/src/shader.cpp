#include "engine/gfx/shader.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "internal.h"

namespace engine::gfx {

namespace {

std::string Trim(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return std::string(s.substr(a, b - a));
}

std::vector<std::string> Words(std::string_view s) {
  std::vector<std::string> out;
  std::istringstream in{std::string(s)};
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The driver's log on one line, so that one failure is one log line.
std::string OneLine(std::string log) {
  std::string out;
  for (char c : log) {
    // Runs of line breaks collapse into one separator, because the separator itself ends in a
    // space: a, two breaks, b and a final break come out as "a | b", the trailing separator being
    // stripped below.
    if (c == '\n' || c == '\r') {
      if (!out.empty() && out.back() != ' ') out += " | ";
    } else {
      out += c;
    }
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '|')) out.pop_back();
  return out;
}

bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Resource paths name files below shaders/; they never climb out of it.
bool IsSafeResourcePath(std::string_view path) {
  return !path.empty() && path.front() != '/' && path.find("..") == std::string_view::npos &&
         path.find('\\') == std::string_view::npos;
}

std::string ShaderFile(const std::string& root, std::string_view resourcePath) {
  return root + "/shaders/" + std::string(resourcePath) + ".glsl";
}

// An empty file is a success with empty text; only a failed open returns false.
bool ReadFile(const std::string& file, std::string& outText) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::stringstream text;
  text << in.rdbuf();
  outText = text.str();
  return true;
}

// The pragmas that shape passes and stages; an include file may hold none of them, since it is
// pasted into a stage that is already open.
bool IsStructuralPragma(const std::string& key) {
  return key == "pass" || key == "stage" || key == "blend" || key == "zwrite" || key == "ztest" ||
         key == "cull" || key == "queue";
}

// State of one parse's "#pragma include" expansion. Every included file gets a source number
// (its index in sources; 0 is the program's own text) and the pasted text "#line L S" markers,
// from which the compile step maps the driver's messages back to files and lines.
struct Includes {
  const std::string& root;
  std::vector<std::string>& sources;       // source-string names, [0] the program's
  std::vector<std::string> stack;          // resource paths being pasted, outermost first
  std::map<std::string, std::string> text;  // resource path -> file text, read once per parse
  std::string allText;                     // included texts, for keyword lookup
};

// Reads the argument of a trimmed "#pragma include" line: a resource path in double quotes.
bool IncludePath(std::string_view pragma, std::string& outPath) {
  // Takes everything after the word include, so a path may contain spaces. An empty pair of quotes
  // passes here and is turned down later by IsSafeResourcePath.
  std::string t = Trim(pragma.substr(std::string_view("#pragma").size()));
  t = Trim(std::string_view(t).substr(std::string_view("include").size()));
  if (t.size() < 2 || t.front() != '"' || t.back() != '"') return false;
  outPath = t.substr(1, t.size() - 2);
  return true;
}

// Pastes the resource path's file (and what it includes) into out in place of the pragma at
// from:fromLine (source string fromSource), then resumes the includer's numbering. A path
// already in once (this stage has it) pastes nothing; once gains every file pasted.
Status PasteInclude(Includes& inc, const std::string& path, const std::string& from, int fromLine, int fromSource,
                    std::set<std::string>& once, std::string& out) {
  auto fail = [&](const std::string& msg) { return Status::Failure(from + ":" + std::to_string(fromLine) + ": " + msg); };
  if (!IsSafeResourcePath(path)) return fail("invalid include path '" + path + "'");
  // Cycles are looked for before the once set: a file enters once as soon as its paste begins, so
  // the other order would quietly paste nothing for A -> B -> A instead of reporting the chain.
  if (std::find(inc.stack.begin(), inc.stack.end(), path) != inc.stack.end()) {
    std::string chain;
    for (const auto& p : inc.stack) chain += p + " -> ";
    return fail("include cycle " + chain + path);
  }
  if (once.count(path) != 0) {
    out += '\n';
    return {};
  }
  const std::string file = ShaderFile(inc.root, path);
  // A file pasted into several stages is read once, and its text enters allText once as well.
  auto cached = inc.text.find(path);
  if (cached == inc.text.end()) {
    std::string text;
    if (!ReadFile(file, text)) return fail("cannot open include '" + path + "' (" + file + ")");
    cached = inc.text.emplace(path, std::move(text)).first;
    inc.allText += cached->second + "\n";
  }
  once.insert(path);
  // Looks the file up in the source list and appends it if new, so one file keeps one number
  // across stages.
  int source = static_cast<int>(std::find(inc.sources.begin(), inc.sources.end(), file) - inc.sources.begin());
  if (source == static_cast<int>(inc.sources.size())) inc.sources.push_back(file);
  inc.stack.push_back(path);
  out += "#line 1 " + std::to_string(source) + "\n";
  std::istringstream in{cached->second};
  std::string line;
  for (int lineNo = 1; std::getline(in, line); ++lineNo) {
    std::string t = Trim(line);
    if (t.rfind("#version", 0) == 0) line.clear();
    if (t.rfind("#pragma", 0) == 0) {
      std::vector<std::string> w = Words(t.substr(7));
      if (!w.empty() && w[0] == "include") {
        std::string inner;
        if (!IncludePath(t, inner))
          return Status::Failure(file + ":" + std::to_string(lineNo) + ": include needs a quoted resource path");
        if (Status s = PasteInclude(inc, inner, file, lineNo, source, once, out); !s) return s;
        continue;
      }
      if (!w.empty() && IsStructuralPragma(w[0]))
        return Status::Failure(file + ":" + std::to_string(lineNo) + ": '#pragma " + w[0] +
                               "' in an include file (includes hold code only)");
    }
    out += line;
    out += '\n';
  }
  inc.stack.pop_back();
  out += "#line " + std::to_string(fromLine + 1) + " " + std::to_string(fromSource) + "\n";
  return {};
}

}  // namespace

// Parses the file format documented in docs/gfx.md, pasting includes from below
// resourceRoot/shaders. Returns an error naming file:line.
static Status ParseShader(Shader::Impl& s, std::string_view text, const std::string& resourceRoot) {
  // Shaders made from a string have no file, so their messages use the name.
  const std::string where = s.file.empty() ? s.name : s.file;
  s.sources = {where};
  Includes inc{resourceRoot, s.sources, {}, {}, {}};
  // Counts the file itself as open, so that an include leading back to it is reported as a cycle.
  if (!s.file.empty()) inc.stack.push_back(s.name);
  // A file is pasted once per compiled stage: the shared part's includes count for every stage.
  std::set<std::string> commonOnce, stageOnce;
  enum class Section { Common, Vertex, Fragment } section = Section::Common;
  PassState defaults;
  bool explicitPass = false;
  auto current = [&]() -> Shader::Impl::PassSource& {
    if (s.passes.empty()) {
      s.passes.emplace_back();
      s.passes.back().state = defaults;
    }
    return s.passes.back();
  };
  std::istringstream in{std::string(text)};
  std::string line;
  int lineNo = 0;
  auto fail = [&](const std::string& msg) { return Status::Failure(where + ":" + std::to_string(lineNo) + ": " + msg); };
  while (std::getline(in, line)) {
    ++lineNo;
    std::string t = Trim(line);
    if (t.rfind("#version", 0) == 0) {
      line.clear();  // the loader writes the version line; keep the line count
    } else if (t.rfind("#pragma", 0) == 0) {
      std::vector<std::string> w = Words(t.substr(7));
      if (w.empty()) continue;
      const std::string& key = w[0];
      const std::string arg = w.size() > 1 ? w[1] : "";
      bool handled = true;
      PassState* state = s.passes.empty() ? &defaults : &s.passes.back().state;
      if (key == "include") {
        std::string path;
        if (!IncludePath(t, path)) return fail("include needs a quoted resource path");
        if (section == Section::Common && !s.passes.empty()) return fail("include between '#pragma pass' and its first stage");
        std::string* dest = &s.common;
        if (section == Section::Vertex) dest = &current().vertex;
        if (section == Section::Fragment) dest = &current().fragment;
        if (Status st = PasteInclude(inc, path, where, lineNo, 0, section == Section::Common ? commonOnce : stageOnce, *dest); !st)
          return st;
        continue;
      }
      if (key == "pass") {
        if (explicitPass || !s.passes.empty()) {
          // A new pass closes the previous one, which must be complete by now; the last pass is
          // checked after the loop.
          if (!s.passes.empty() && (s.passes.back().vertex.empty() || s.passes.back().fragment.empty()))
            return fail("pass '" + s.passes.back().state.name + "' needs both a vertex and a fragment stage");
        }
        s.passes.emplace_back();
        s.passes.back().state = defaults;
        // Unnamed passes take their index, so the second one is called 1.
        s.passes.back().state.name = arg.empty() ? std::to_string(s.passes.size() - 1) : arg;
        explicitPass = true;
        section = Section::Common;
        line.clear();
      } else if (key == "stage") {
        auto& p = current();
        if (arg == "vertex") {
          if (!p.vertex.empty()) return fail("second vertex stage in pass '" + p.state.name + "'");
          section = Section::Vertex;
          // A stage is compiled together with the shared part, so whatever the shared part
          // includes must not be pasted again. The other stage starts from the same set, not from
          // this one's, since it is a separate compile unit.
          stageOnce = commonOnce;
          p.vertexLine = lineNo + 1;
          p.vertex = "\n";  // marks the stage as present
        } else if (arg == "fragment") {
          if (!p.fragment.empty()) return fail("second fragment stage in pass '" + p.state.name + "'");
          section = Section::Fragment;
          stageOnce = commonOnce;
          p.fragmentLine = lineNo + 1;
          p.fragment = "\n";
        } else {
          return fail("unknown stage '" + arg + "' (vertex or fragment)");
        }
        continue;
      } else if (key == "blend") {
        if (arg == "off") state->blend = BlendMode::Off;
        else if (arg == "alpha") state->blend = BlendMode::Alpha;
        else if (arg == "premultiplied") state->blend = BlendMode::Premultiplied;
        else if (arg == "additive") state->blend = BlendMode::Additive;
        else return fail("blend must be off, alpha, premultiplied or additive, not '" + arg + "'");
      } else if (key == "zwrite") {
        if (arg != "on" && arg != "off") return fail("zwrite must be on or off");
        state->depthWrite = arg == "on";
      } else if (key == "ztest") {
        if (arg == "always") state->depthTest = DepthTest::Always;
        else if (arg == "less") state->depthTest = DepthTest::Less;
        else if (arg == "lequal") state->depthTest = DepthTest::LessEqual;
        else if (arg == "equal") state->depthTest = DepthTest::Equal;
        else if (arg == "greater") state->depthTest = DepthTest::Greater;
        else return fail("ztest must be always, less, lequal, equal or greater");
      } else if (key == "cull") {
        if (arg == "off") state->cull = CullMode::Off;
        else if (arg == "back") state->cull = CullMode::Back;
        else if (arg == "front") state->cull = CullMode::Front;
        else return fail("cull must be off, back or front");
      } else if (key == "queue") {
        if (arg == "background") s.queue = RenderQueue::Background;
        else if (arg == "geometry") s.queue = RenderQueue::Geometry;
        else if (arg == "alphatest") s.queue = RenderQueue::AlphaTest;
        else if (arg == "transparent") s.queue = RenderQueue::Transparent;
        else if (arg == "overlay") s.queue = RenderQueue::Overlay;
        else {
          // stoi throws on empty, non-numeric and out-of-range text; the catch turns each into a
          // parse error.
          try {
            s.queue = std::stoi(arg);
          } catch (...) {
            return fail("queue must be a name or a number, not '" + arg + "'");
          }
        }
      } else {
        handled = false;  // other pragmas go to the compiler
      }
      if (handled) line.clear();
    }
    std::string* dest = &s.common;
    if (section == Section::Vertex) dest = &current().vertex;
    if (section == Section::Fragment) dest = &current().fragment;
    if (section == Section::Common && !s.passes.empty()) {
      // Lines between "#pragma pass" and the first stage belong to neither stage: they are
      // pass pragmas (already consumed) or blank. Code there would be ambiguous.
      if (!Trim(line).empty() && Trim(line).rfind("//", 0) != 0) return fail("code between '#pragma pass' and its first stage");
      continue;
    }
    *dest += line;
    *dest += '\n';
  }
  if (s.passes.empty()) return Status::Failure(where + ": no '#pragma stage vertex' / '#pragma stage fragment'");
  for (const auto& p : s.passes) {
    if (p.vertex.empty() || p.fragment.empty())
      return Status::Failure(where + ": pass '" + p.state.name + "' needs both a vertex and a fragment stage");
  }
  if (s.passes[0].state.name.empty()) s.passes[0].state.name = "0";
  // Included text counts too, so a keyword mentioned only in an included file still selects
  // variants.
  s.allText = std::string(text) + inc.allText;
  return {};
}

Shader::Shader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Shader::~Shader() = default;

Shader::Impl::~Impl() {
  // GL programs can be deleted only while their context lives. An expired token means the context
  // is gone, and its programs with it.
  if (context.expired()) return;
  for (auto& [key, program] : variants)
    if (program.id != 0) glDeleteProgram(program.id);
}

const std::string& Shader::Name() const { return impl_->name; }
const std::string& Shader::File() const { return impl_->file; }
int Shader::PassCount() const { return static_cast<int>(impl_->passes.size()); }
int Shader::FindPass(std::string_view name) const {
  for (std::size_t i = 0; i < impl_->passes.size(); ++i)
    if (impl_->passes[i].state.name == name) return static_cast<int>(i);
  return -1;
}
// at() throws std::out_of_range for a bad index; a negative one becomes a huge unsigned value and
// throws as well.
const PassState& Shader::Pass(int index) const { return impl_->passes.at(static_cast<std::size_t>(index)).state; }
int Shader::Queue() const { return impl_->queue; }
int Shader::VariantCount() const { return static_cast<int>(impl_->variants.size()); }

// Searches the plain text for the keyword as a whole identifier: FOG is found in "defined(FOG)"
// but not in FOG_ON or USE_FOG, where its neighbour is an identifier character. Mentions in
// comments count as well.
bool Shader::UsesKeyword(std::string_view keyword) const {
  const std::string& text = impl_->allText;
  for (std::size_t pos = text.find(keyword); pos != std::string::npos; pos = text.find(keyword, pos + 1)) {
    const bool startOk = pos == 0 || !IsIdentChar(text[pos - 1]);
    const std::size_t end = pos + keyword.size();
    const bool endOk = end >= text.size() || !IsIdentChar(text[end]);
    if (startOk && endOk) return true;
  }
  return false;
}

Status Shader::Prepare(int pass, const KeywordSet& keywords) {
  if (pass < 0 || pass >= PassCount())
    return Status::Failure(impl_->name + ": no pass " + std::to_string(pass) + " (has " + std::to_string(PassCount()) + ")");
  // Reduces the request to a canonical set, so that equal programs share one variant: keywords the
  // text does not mention drop out, the rest is sorted and duplicates go. {B, A, A, X} with X
  // unused becomes {A, B}, the same as a request for {A, B}.
  KeywordSet used;
  for (const auto& k : keywords)
    if (UsesKeyword(k)) used.push_back(k);
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  detail::Program* p = impl_->GetVariant(pass, used);
  if (p == nullptr || !p->error.empty()) return Status::Failure(p != nullptr ? p->error : impl_->name + ": no variant");
  return {};
}

namespace {

// On failure returns 0 and fills outLog, with the shader object already deleted; on success the
// caller owns the result.
GLuint CompileStage(GLenum type, const std::string& source, std::string& outLog) {
  GLuint shader = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    GLint len = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &len);
    std::string log(static_cast<std::size_t>(std::max(len, 1)), '\0');
    glGetShaderInfoLog(shader, len, nullptr, log.data());
    outLog = OneLine(log.c_str());
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Moves #extension lines to the top, where GLSL requires them.
void HoistExtensions(std::string& code, std::string& extensions) {
  std::istringstream in(code);
  std::string out, line;
  while (std::getline(in, line)) {
    if (Trim(line).rfind("#extension", 0) == 0) {
      extensions += line + "\n";
      // A blank line stays behind, so the lines below keep their numbers.
      out += "\n";
    } else {
      out += line + "\n";
    }
  }
  code = out;
}

// Where one line of a compile unit came from: a source-string index and that file's line.
struct Origin {
  int source = 0;
  int line = 0;
};

// Appends text to code with its "#line L [S]" lines (the include markers, or the file's own)
// blanked, and records in origin where each appended line came from. Drivers drop the source
// number of "#line" from some messages (function redefinitions on Mesa), so the loader numbers
// the unit's lines 1..N itself and maps the driver's places back.
void AppendNumbered(const std::string& text, int firstLine, std::string& code, std::vector<Origin>& origin) {
  Origin at{0, firstLine};
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // One entry per unit line, blanked markers included, so that an index into origin is the line
    // number the driver reports.
    origin.push_back(at);
    const std::string t = Trim(line);
    if (t.rfind("#line", 0) == 0 && (t.size() == 5 || std::isspace(static_cast<unsigned char>(t[5])))) {
      std::istringstream words(t.substr(5));
      int next = 0, source = 0;
      if (words >> next) {
        at.line = next;
        if (words >> source) at.source = source;
      }
      code += '\n';
      continue;
    }
    code += line;
    code += '\n';
    ++at.line;
  }
}

// Rewrites the driver's places "S:L(column)" (L a line of the unit) as "file:line(column)".
std::string NamePlaces(const std::string& log, const std::vector<Origin>& origin, const std::vector<std::string>& sources) {
  auto digits = [&](std::size_t from) {
    while (from < log.size() && std::isdigit(static_cast<unsigned char>(log[from]))) ++from;
    return from;
  };
  std::string out;
  for (std::size_t i = 0; i < log.size();) {
    // A number starts a place only if it is not the tail of an identifier or a decimal, as in vec3
    // or 1.5.
    if (!std::isdigit(static_cast<unsigned char>(log[i])) || (i > 0 && (IsIdentChar(log[i - 1]) || log[i - 1] == '.'))) {
      out += log[i++];
      continue;
    }
    const std::size_t colon = digits(i);
    const std::size_t paren = colon + 1 < log.size() && log[colon] == ':' ? digits(colon + 1) : colon;
    if (paren > colon + 1 && paren < log.size() && log[paren] == '(' && paren - colon <= 8) {
      const std::size_t unitLine = std::stoul(log.substr(colon + 1, paren - colon - 1));
      if (unitLine >= 1 && unitLine < origin.size()) {
        const Origin& o = origin[unitLine];
        const bool known = o.source >= 0 && static_cast<std::size_t>(o.source) < sources.size();
        out += (known ? sources[static_cast<std::size_t>(o.source)] : std::to_string(o.source)) + ":" + std::to_string(o.line);
        i = paren;
        continue;
      }
    }
    out.append(log, i, colon - i);
    i = colon;
  }
  return out;
}

}  // namespace

// Returns the program for one pass and keyword set, compiling it on the first request. Keywords
// must come sorted and without duplicates, as Prepare leaves them, because the joined key is
// compared literally: pass 0 with A and B is "0 A B". The entry is stored before compiling, so a
// failed variant costs one attempt and keeps its error text for later callers.
detail::Program* Shader::Impl::GetVariant(int pass, const KeywordSet& keywords) {
  std::string key = std::to_string(pass);
  for (const auto& k : keywords) key += " " + k;
  auto found = variants.find(key);
  if (found != variants.end()) return &found->second;
  detail::Program& program = variants[key];
  if (device != nullptr) ++device->variantCompiles_;

  const PassSource& src = passes[static_cast<std::size_t>(pass)];
  std::string what = (file.empty() ? name : file) + ": pass '" + src.state.name + "'";
  if (!keywords.empty()) {
    what += " [";
    for (std::size_t i = 0; i < keywords.size(); ++i) what += (i ? " " : "") + keywords[i];
    what += "]";
  }
  // Assembles one compile unit: preamble, hoisted extensions, stage and keyword defines,
  // precisions, then the shared part and the stage body. The defines come before the shared part
  // so that its conditionals can test them. Numbering restarts at 1 after the prologue, in step
  // with origin.
  auto build = [&](const char* stageDefine, const std::string& stage, int stageLine, std::vector<Origin>& origin) {
    std::string shared = common;
    std::string body = stage;
    std::string extensions;
    HoistExtensions(shared, extensions);
    HoistExtensions(body, extensions);
    std::string s = detail::ShaderPreamble() + extensions;
    s += std::string("#define ") + stageDefine + " 1\n";
    for (const auto& k : keywords) s += "#define " + k + " 1\n";
    s += "precision highp float;\nprecision highp int;\nprecision highp sampler2D;\n"
         "precision highp sampler2DShadow;\n";
    s += "#line 1\n";
    // Index 0 is filler, because the unit's lines count from 1.
    origin.assign(1, Origin{});
    AppendNumbered(shared, commonLine, s, origin);
    AppendNumbered(body, stageLine, s, origin);
    return s;
  };
  std::string log;
  // Shared by both stages and refilled by each build, so a vertex error must be translated before
  // the fragment stage is built.
  std::vector<Origin> origin;
  GLuint vs = CompileStage(GL_VERTEX_SHADER, build("VERTEX", src.vertex, src.vertexLine - 1, origin), log);
  if (vs == 0) {
    program.error = what + ": vertex stage: " + NamePlaces(log, origin, sources);
    return &program;
  }
  GLuint fs = CompileStage(GL_FRAGMENT_SHADER, build("FRAGMENT", src.fragment, src.fragmentLine - 1, origin), log);
  if (fs == 0) {
    glDeleteShader(vs);
    program.error = what + ": fragment stage: " + NamePlaces(log, origin, sources);
    return &program;
  }
  GLuint id = glCreateProgram();
  glAttachShader(id, vs);
  glAttachShader(id, fs);
  static const char* kAttributes[] = {"a_position", "a_normal", "a_tangent", "a_color",
                                      "a_uv0",      "a_uv1",    "a_uv2",     "a_uv3"};
  // Attribute locations take effect at link time, so they are bound before it. Fixed slots 0 to 7
  // let one vertex layout serve every program.
  for (GLuint i = 0; i < 8; ++i) glBindAttribLocation(id, i, kAttributes[i]);
  glLinkProgram(id);
  // The program keeps attached shaders alive; deleting them now only drops this function's hold,
  // and they go when the program does.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(id, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    GLint len = 0;
    glGetProgramiv(id, GL_INFO_LOG_LENGTH, &len);
    std::string linkLog(static_cast<std::size_t>(std::max(len, 1)), '\0');
    glGetProgramInfoLog(id, len, nullptr, linkLog.data());
    glDeleteProgram(id);
    program.error = what + ": link: " + OneLine(linkLog.c_str());
    return &program;
  }
  program.id = id;
  GLint count = 0;
  glGetProgramiv(id, GL_ACTIVE_UNIFORMS, &count);
  for (GLint i = 0; i < count; ++i) {
    char nameBuf[256];
    GLsizei len = 0;
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(id, static_cast<GLuint>(i), sizeof nameBuf, &len, &size, &type, nameBuf);
    std::string uname(nameBuf, static_cast<std::size_t>(len));
    // Arrays are reported by their first element, so u_x[0] is stored as u_x, with size holding
    // the element count.
    if (uname.size() > 3 && uname.compare(uname.size() - 3, 3, "[0]") == 0) uname.resize(uname.size() - 3);
    if (uname.find('.') != std::string::npos || uname.find('[') != std::string::npos) continue;  // blocks, structs
    GLint location = glGetUniformLocation(id, uname.c_str());
    // Uniforms without a location, such as built-ins, cannot be set through glUniform calls.
    if (location < 0) continue;
    program.uniforms.push_back(detail::UniformInfo{uname, location, type, size});
  }
  return &program;
}

// Only parses, so errors in the GLSL itself surface when a variant is first compiled. The shader
// is not cached, and two calls with the same name give two independent shaders.
Result<std::shared_ptr<Shader>> GraphicsDevice::CreateShader(std::string_view name, std::string_view source) {
  auto impl = std::make_unique<Shader::Impl>();
  impl->device = this;
  impl->context = impl_->token;
  impl->name = std::string(name);
  if (Status s = ParseShader(*impl, source, desc_.resourceRoot); !s) return Result<std::shared_ptr<Shader>>::Failure(s.Error());
  return std::shared_ptr<Shader>(new Shader(std::move(impl)));
}

Result<std::shared_ptr<Shader>> GraphicsDevice::LoadShader(std::string_view resourcePath) {
  using R = Result<std::shared_ptr<Shader>>;
  std::string key(resourcePath);
  // Can come before the path is validated, since only paths that passed get into the cache. Failed
  // loads are not stored, so the next call reads the file again.
  if (auto it = impl_->shaderCache.find(key); it != impl_->shaderCache.end()) return it->second;
  if (!IsSafeResourcePath(key)) return R::Failure("gfx::GraphicsDevice::LoadShader(): invalid resource path '" + key + "'");
  if (desc_.resourceRoot.empty())
    return R::Failure("gfx::GraphicsDevice::LoadShader(): no resource root was given for '" + key +
                      "' (DeviceDesc::resourceRoot)");
  const std::string file = ShaderFile(desc_.resourceRoot, key);
  std::string text;
  if (!ReadFile(file, text)) return R::Failure("gfx::GraphicsDevice::LoadShader(): cannot open " + file);
  auto impl = std::make_unique<Shader::Impl>();
  impl->device = this;
  impl->context = impl_->token;
  // The name is the resource path here, which ParseShader needs to recognise a file that includes
  // itself.
  impl->name = key;
  impl->file = file;
  if (Status s = ParseShader(*impl, text, desc_.resourceRoot); !s) return R::Failure(s.Error());
  std::shared_ptr<Shader> shader(new Shader(std::move(impl)));
  impl_->shaderCache.emplace(key, shader);
  return shader;
}

}  // namespace engine::gfx
