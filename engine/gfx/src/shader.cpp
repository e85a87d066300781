#include "engine/gfx/shader.h"

#include <algorithm>
#include <cctype>
#include <fstream>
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

}  // namespace

// Parses the file format documented in docs/gfx.md. Returns an error naming file:line.
static Status ParseShader(Shader::Impl& s, std::string_view text) {
  const std::string where = s.file.empty() ? s.name : s.file;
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
      if (key == "pass") {
        if (explicitPass || !s.passes.empty()) {
          if (!s.passes.empty() && (s.passes.back().vertex.empty() || s.passes.back().fragment.empty()))
            return fail("pass '" + s.passes.back().state.name + "' needs both a vertex and a fragment stage");
        }
        s.passes.emplace_back();
        s.passes.back().state = defaults;
        s.passes.back().state.name = arg.empty() ? std::to_string(s.passes.size() - 1) : arg;
        explicitPass = true;
        section = Section::Common;
        line.clear();
      } else if (key == "stage") {
        auto& p = current();
        if (arg == "vertex") {
          if (!p.vertex.empty()) return fail("second vertex stage in pass '" + p.state.name + "'");
          section = Section::Vertex;
          p.vertexLine = lineNo + 1;
          p.vertex = "\n";  // marks the stage as present
        } else if (arg == "fragment") {
          if (!p.fragment.empty()) return fail("second fragment stage in pass '" + p.state.name + "'");
          section = Section::Fragment;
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
  s.allText = std::string(text);
  return {};
}

Shader::Shader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Shader::~Shader() = default;

Shader::Impl::~Impl() {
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
const PassState& Shader::Pass(int index) const { return impl_->passes.at(static_cast<std::size_t>(index)).state; }
int Shader::Queue() const { return impl_->queue; }
int Shader::VariantCount() const { return static_cast<int>(impl_->variants.size()); }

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
      out += "\n";
    } else {
      out += line + "\n";
    }
  }
  code = out;
}

}  // namespace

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
  auto build = [&](const char* stageDefine, const std::string& stage, int stageLine) {
    std::string shared = common;
    std::string body = stage;
    std::string extensions;
    HoistExtensions(shared, extensions);
    HoistExtensions(body, extensions);
    std::string s = "#version 320 es\n" + extensions;
    s += std::string("#define ") + stageDefine + " 1\n";
    for (const auto& k : keywords) s += "#define " + k + " 1\n";
    s += "precision highp float;\nprecision highp int;\nprecision highp sampler2D;\n"
         "precision highp sampler2DShadow;\n";
    s += "#line " + std::to_string(commonLine) + "\n" + shared;
    s += "#line " + std::to_string(stageLine) + "\n" + body;
    return s;
  };
  std::string log;
  GLuint vs = CompileStage(GL_VERTEX_SHADER, build("VERTEX", src.vertex, src.vertexLine - 1), log);
  if (vs == 0) {
    program.error = what + ": vertex stage: " + log;
    return &program;
  }
  GLuint fs = CompileStage(GL_FRAGMENT_SHADER, build("FRAGMENT", src.fragment, src.fragmentLine - 1), log);
  if (fs == 0) {
    glDeleteShader(vs);
    program.error = what + ": fragment stage: " + log;
    return &program;
  }
  GLuint id = glCreateProgram();
  glAttachShader(id, vs);
  glAttachShader(id, fs);
  static const char* kAttributes[] = {"a_position", "a_normal", "a_tangent", "a_color",
                                      "a_uv0",      "a_uv1",    "a_uv2",     "a_uv3"};
  for (GLuint i = 0; i < 8; ++i) glBindAttribLocation(id, i, kAttributes[i]);
  glLinkProgram(id);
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
    if (uname.size() > 3 && uname.compare(uname.size() - 3, 3, "[0]") == 0) uname.resize(uname.size() - 3);
    if (uname.find('.') != std::string::npos || uname.find('[') != std::string::npos) continue;  // blocks, structs
    GLint location = glGetUniformLocation(id, uname.c_str());
    if (location < 0) continue;
    program.uniforms.push_back(detail::UniformInfo{uname, location, type, size});
  }
  return &program;
}

Result<std::shared_ptr<Shader>> GraphicsDevice::CreateShader(std::string_view name, std::string_view source) {
  auto impl = std::make_unique<Shader::Impl>();
  impl->device = this;
  impl->context = impl_->token;
  impl->name = std::string(name);
  if (Status s = ParseShader(*impl, source); !s) return Result<std::shared_ptr<Shader>>::Failure(s.Error());
  return std::shared_ptr<Shader>(new Shader(std::move(impl)));
}

Result<std::shared_ptr<Shader>> GraphicsDevice::LoadShader(std::string_view resourcePath) {
  using R = Result<std::shared_ptr<Shader>>;
  std::string key(resourcePath);
  if (auto it = impl_->shaderCache.find(key); it != impl_->shaderCache.end()) return it->second;
  // Resource paths name files below shaders/; they never climb out of it.
  if (key.empty() || key.front() == '/' || key.find("..") != std::string::npos || key.find('\\') != std::string::npos)
    return R::Failure("gfx::GraphicsDevice::LoadShader(): invalid resource path '" + key + "'");
  const std::string file = desc_.resourceRoot + "/shaders/" + key + ".glsl";
  std::ifstream in(file, std::ios::binary);
  if (!in) return R::Failure("gfx::GraphicsDevice::LoadShader(): cannot open " + file);
  std::stringstream text;
  text << in.rdbuf();
  auto impl = std::make_unique<Shader::Impl>();
  impl->device = this;
  impl->context = impl_->token;
  impl->name = key;
  impl->file = file;
  if (Status s = ParseShader(*impl, text.str()); !s) return R::Failure(s.Error());
  std::shared_ptr<Shader> shader(new Shader(std::move(impl)));
  impl_->shaderCache.emplace(key, shader);
  return shader;
}

}  // namespace engine::gfx
