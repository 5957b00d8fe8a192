#include "commands/sympa/sympa_script.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "cliupdater/updater/checksum.hpp"
#include "support/staged_files.hpp"
#include "testing/process.hpp"

namespace ferroxctl::sympa {
namespace {

// The family file digests, the last member, stay empty here; the test that depends on them sets
// them itself.
SympaCommandInfo sampleInfo() {
  return {"/srv/sympa/etc/families",
          "/srv/generated",
          "sympa-output",
          "templates/sympa",
          {"lists.morna.example", "second.morna.example"},
          {"a@lists.morna.example", "b@second.morna.example"},
          {"/srv/generated/subscribers-list/a@lists.morna.example-subscribers",
           "/srv/generated/subscribers-list/b@second.morna.example-subscribers"}};
}

std::string shippedTemplates() {
  return ferroxtest::requiredEnv("FERROXCTL_SOURCE_DIR") + "/templates/sympa";
}

TEST(SympaScript, ShippedTemplateGetsEveryValueAndIsValidBash) {
  ferroxtest::TempDir dir;
  const std::string script = dir / "apply-sympa-config.sh";
  StagedFiles files;
  ASSERT_TRUE(
      generateSympaBashConfigurationScript(shippedTemplates(), script, sampleInfo(), files));
  ASSERT_TRUE(files.commit());
  const std::string text = ferroxtest::slurp(script);
  for (const char* expected :
       {"FAMILIES_DIR='/srv/sympa/etc/families'\n", "DATA_DIR='/srv/generated'\n",
        "LOCAL_OUTPUT_DIR='sympa-output'\n", "LOCAL_TEMPLATE_DIR='templates/sympa'\n",
        "DOMAINS=(\n  'lists.morna.example'\n  'second.morna.example'\n)\n",
        "LISTS_TO_UPDATE=(\n  'a@lists.morna.example'\n  'b@second.morna.example'\n)\n",
        "  '/srv/generated/subscribers-list/b@second.morna.example-subscribers'\n)\n"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  // Leftover opening braces would mean a tag was copied into the script without being replaced.
  EXPECT_EQ(text.find("{{"), std::string::npos);
  // With -n bash parses the script without executing it, so this checks syntax alone.
  auto syntax = ferroxtest::runProcess({"/bin/bash", "-n", script});
  EXPECT_EQ(syntax.status, 0) << syntax.err;

  // Run with nothing generated, it stops before it reaches the server.
  auto run = ferroxtest::runProcess(
      {"/bin/bash", script}, {.cwd = dir.path(), .env = {{"SYMPA_SSH", "nobody@127.0.0.1"}}});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("missing templates/sympa/family/config.tt2"), std::string::npos)
      << run.err;
}

TEST(SympaScript, AScriptAppliesOnlyTheFamilyFilesItWasWrittenWith) {
  ferroxtest::TempDir dir;
  // These files only have to exist for the script to get past its checks for missing input, so
  // they are empty.
  for (const char* f :
       {"templates/sympa/family/config.tt2", "templates/sympa/family/param_constraint.conf",
        "sympa-output/subscribers-list/a@lists.morna.example-subscribers",
        "sympa-output/subscribers-list/b@second.morna.example-subscribers"})
    ferroxtest::spit(dir / f, "");
  // The paths stay relative because the script runs inside the temporary directory and the digest
  // lines must name the files as seen from there.
  const std::string first = "sympa-output/templates-lists.morna.example.xml";
  const std::string second = "sympa-output/templates-second.morna.example.xml";
  ferroxtest::spit(dir / first, "<family>one</family>\n");
  ferroxtest::spit(dir / second, "<family>two</family>\n");
  // ssh and scp stand-ins: the script reaching the server is the sign it went on.
  ferroxtest::spit(dir / "bin/ssh", "#!/bin/sh\necho reached the server >&2\nexit 3\n");
  ferroxtest::spit(dir / "bin/scp", "#!/bin/sh\nexit 3\n");
  for (const char* tool : {"bin/ssh", "bin/scp"})
    std::filesystem::permissions(dir / tool, std::filesystem::perms::owner_all);
  SympaCommandInfo info = sampleInfo();
  // Same form as the lines writeSympaXmlFiles returns: digest, two blanks, path. The hashed text
  // must equal the file content byte for byte, including the final newline.
  info.FamilyFileDigests = {updater::Sha256Hex("<family>one</family>\n") + "  " + first,
                            updater::Sha256Hex("<family>two</family>\n") + "  " + second};
  StagedFiles files;
  ASSERT_TRUE(
      generateSympaBashConfigurationScript(shippedTemplates(), dir / "apply.sh", info, files));
  ASSERT_TRUE(files.commit());
  auto run = [&] {
    return ferroxtest::runProcess(
        {"/bin/bash", "apply.sh"},
        {.cwd = dir.path(), .env = {{"PATH", dir / "bin:/usr/bin:/bin"}}});
  };
  auto same = run();
  EXPECT_NE(same.err.find("reached the server"), std::string::npos) << same.err;

  // Only one of the two files changes, which shows that a single mismatch is enough to stop the
  // script.
  ferroxtest::spit(dir / second, "<family>two, newer</family>\n");  // a later run cut short
  auto mixed = run();
  EXPECT_EQ(mixed.status, 1);
  EXPECT_EQ(mixed.err,
            "apply-sympa-config: the family files in sympa-output are not the ones this script "
            "was written with (run ferroxctl sync mailinglist again)\n");
}

TEST(SympaScript, TemplateErrorsAreReturned) {
  ferroxtest::TempDir dir;
  auto missing = renderSympaScript(dir / "nowhere", sampleInfo());
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("nowhere/apply-sympa-mailinglists.sh"), std::string::npos);

  ferroxtest::spit(dir / "apply-sympa-mailinglists.sh", "echo {{Domain}}\n");
  auto unknown = renderSympaScript(dir.path(), sampleInfo());
  ASSERT_FALSE(unknown);
  EXPECT_NE(unknown.error().message.find("\"Domain\""), std::string::npos)
      << unknown.error().message;

  // The name exists in the data, but triple braces ask for the value without escaping, and that
  // form is refused.
  ferroxtest::spit(dir / "apply-sympa-mailinglists.sh", "echo {{{MornaDataDir}}}\n");
  EXPECT_FALSE(renderSympaScript(dir.path(), sampleInfo()));

  // The section is opened and not closed, so the template cannot be parsed.
  ferroxtest::spit(dir / "apply-sympa-mailinglists.sh", "echo {{#Domains}}\n");
  EXPECT_FALSE(renderSympaScript(dir.path(), sampleInfo()));
}

}  // namespace
}  // namespace ferroxctl::sympa
