/*
 * Defines which rows of the membership export feed which mailing list. Each entry joins a full
 * list address to a filter built by one of the generator functions; nothing is selected until a
 * caller applies the filter to the rows. The lists are independent of each other, so one row can
 * land in several: a first-year computer science bachelor is taken by mitglieder, inf-alle,
 * inf-bachelor and inf-bachelor-jahr1. The table is built once, on first use, and then shared
 * read-only.
 */
#include <fmt/format.h>

#include "commands/sympa/member_generators.hpp"
#include "support/settings.hpp"

// The organisation's mailing lists that take their members from the
// membership export. Associations are keyed "fv-<short name>"; programme ids
// are the six-digit ids of the export's fach_id column (1xx010 is the
// bachelor programme of association xx, the others its masters; 19xxxx are
// the doctoral programmes).

namespace ferroxctl::sympa {

// Reads the domain on every call, unlike the table below, which keeps the domain it was built
// with. This address has no filter in the table.
std::string nonMembersListAddress() {
  return fmt::format("nicht-mitglieder@{}", settings().sympaListDomain);
}

const std::map<std::string, MemberFilter>& memberListToMemberGenerators() {
  // The lambda runs on the first call only, so the settings must be in place by then; a later
  // change of the domain does not reach the keys.
  static const std::map<std::string, MemberFilter> table = [] {
    std::map<std::string, MemberFilter> t;
    const std::string domain = settings().sympaListDomain;
    auto add = [&](const char* local, MemberFilter f) {
      // emplace keeps an existing entry: a second add with the same local part would be dropped
      // without a message.
      t.emplace(fmt::format("{}@{}", local, domain), std::move(f));
    };
    add("mitglieder", allMembersGenerator());
    // The -alle lists look at the association alone, so a row counts whatever its programme or
    // semester.
    add("inf-alle", fvMemberGenerator("fv-inf"));
    add("math-alle", fvMemberGenerator("fv-math"));
    add("phys-alle", fvMemberGenerator("fv-phys"));
    add("chem-alle", fvMemberGenerator("fv-chem"));
    add("bio-alle", fvMemberGenerator("fv-bio"));
    add("mach-alle", fvMemberGenerator("fv-mach"));
    add("elek-alle", fvMemberGenerator("fv-elek"));
    add("bau-alle", fvMemberGenerator("fv-bau"));
    add("arch-alle", fvMemberGenerator("fv-arch"));
    add("geo-alle", fvMemberGenerator("fv-geo"));
    add("wirt-alle", fvMemberGenerator("fv-wirt"));
    add("mat-alle", fvMemberGenerator("fv-mat"));
    add("umw-alle", fvMemberGenerator("fv-umw"));
    // Association and programme must both match: a row with 101010 under another association is
    // not taken.
    add("inf-bachelor", fvFachIdGenerator("fv-inf", {"101010"}));
    // The ids are listed one by one and compared as whole texts. A new master programme has to be
    // added here; until then its rows reach inf-alle but not this list.
    add("inf-master", fvFachIdGenerator("fv-inf", {"101020", "101030", "101040", "101050"}));
    add("math-bachelor", fvFachIdGenerator("fv-math", {"102010"}));
    add("math-master", fvFachIdGenerator("fv-math", {"102020", "102030"}));
    add("phys-bachelor", fvFachIdGenerator("fv-phys", {"103010"}));
    add("phys-master", fvFachIdGenerator("fv-phys", {"103020", "103030"}));
    add("chem-bachelor", fvFachIdGenerator("fv-chem", {"104010"}));
    add("chem-master", fvFachIdGenerator("fv-chem", {"104020", "104030", "104040"}));
    add("bio-bachelor", fvFachIdGenerator("fv-bio", {"105010"}));
    add("bio-master", fvFachIdGenerator("fv-bio", {"105020", "105030"}));
    add("mach-bachelor", fvFachIdGenerator("fv-mach", {"106010"}));
    add("mach-master", fvFachIdGenerator("fv-mach", {"106020", "106030", "106040"}));
    add("elek-bachelor", fvFachIdGenerator("fv-elek", {"107010"}));
    add("elek-master", fvFachIdGenerator("fv-elek", {"107020", "107030"}));
    // The associations from here to umw have bachelor and master lists but no lists by year.
    add("bau-bachelor", fvFachIdGenerator("fv-bau", {"108010"}));
    add("bau-master", fvFachIdGenerator("fv-bau", {"108020", "108030"}));
    add("arch-bachelor", fvFachIdGenerator("fv-arch", {"109010"}));
    add("arch-master", fvFachIdGenerator("fv-arch", {"109020"}));
    add("geo-bachelor", fvFachIdGenerator("fv-geo", {"110010"}));
    add("geo-master", fvFachIdGenerator("fv-geo", {"110020", "110030"}));
    add("wirt-bachelor", fvFachIdGenerator("fv-wirt", {"111010"}));
    add("wirt-master", fvFachIdGenerator("fv-wirt", {"111020", "111030"}));
    add("mat-bachelor", fvFachIdGenerator("fv-mat", {"112010"}));
    add("mat-master", fvFachIdGenerator("fv-mat", {"112020"}));
    add("umw-bachelor", fvFachIdGenerator("fv-umw", {"113010"}));
    add("umw-master", fvFachIdGenerator("fv-umw", {"113020", "113030"}));
    // Cuts across the split above: both programmes are also part of inf-master, so their rows are
    // on both lists.
    add("inf-cs-ds", fvFachIdGenerator("fv-inf", {"101030", "101040"}));
    add("chem-biochem", fvFachIdGenerator("fv-chem", {"104030", "104040"}));
    // The last argument is the study year: 1 takes semesters 1 and 2, 2 takes 3 and 4, and 3 takes
    // 5 and above. A row without a semester is read as -1, so it stays on inf-bachelor but is on
    // none of the year lists.
    add("inf-bachelor-jahr1", fvYearAndFachIdGenerator("fv-inf", {"101010"}, 1));
    add("inf-bachelor-jahr2", fvYearAndFachIdGenerator("fv-inf", {"101010"}, 2));
    add("inf-bachelor-jahr3", fvYearAndFachIdGenerator("fv-inf", {"101010"}, 3));
    add("math-bachelor-jahr1", fvYearAndFachIdGenerator("fv-math", {"102010"}, 1));
    add("math-bachelor-jahr2", fvYearAndFachIdGenerator("fv-math", {"102010"}, 2));
    add("math-bachelor-jahr3", fvYearAndFachIdGenerator("fv-math", {"102010"}, 3));
    add("phys-bachelor-jahr1", fvYearAndFachIdGenerator("fv-phys", {"103010"}, 1));
    add("phys-bachelor-jahr2", fvYearAndFachIdGenerator("fv-phys", {"103010"}, 2));
    add("phys-bachelor-jahr3", fvYearAndFachIdGenerator("fv-phys", {"103010"}, 3));
    add("chem-bachelor-jahr1", fvYearAndFachIdGenerator("fv-chem", {"104010"}, 1));
    add("chem-bachelor-jahr2", fvYearAndFachIdGenerator("fv-chem", {"104010"}, 2));
    add("chem-bachelor-jahr3", fvYearAndFachIdGenerator("fv-chem", {"104010"}, 3));
    add("bio-bachelor-jahr1", fvYearAndFachIdGenerator("fv-bio", {"105010"}, 1));
    add("bio-bachelor-jahr2", fvYearAndFachIdGenerator("fv-bio", {"105010"}, 2));
    add("bio-bachelor-jahr3", fvYearAndFachIdGenerator("fv-bio", {"105010"}, 3));
    add("mach-bachelor-jahr1", fvYearAndFachIdGenerator("fv-mach", {"106010"}, 1));
    add("mach-bachelor-jahr2", fvYearAndFachIdGenerator("fv-mach", {"106010"}, 2));
    // Year 3 has no upper end, so a student in semester 9 is still on this list.
    add("mach-bachelor-jahr3", fvYearAndFachIdGenerator("fv-mach", {"106010"}, 3));
    add("elek-bachelor-jahr1", fvYearAndFachIdGenerator("fv-elek", {"107010"}, 1));
    add("elek-bachelor-jahr2", fvYearAndFachIdGenerator("fv-elek", {"107010"}, 2));
    add("elek-bachelor-jahr3", fvYearAndFachIdGenerator("fv-elek", {"107010"}, 3));
    // Selects by programme only, so doctoral rows of every association come together here. The ids
    // run from 190001 to 190053 without a gap; 190054 would not be taken until it is added.
    add("doktorat",
        FachIdGenerator({
            "190001", "190002", "190003", "190004", "190005", "190006", "190007", "190008",
            "190009", "190010", "190011", "190012", "190013", "190014", "190015", "190016",
            "190017", "190018", "190019", "190020", "190021", "190022", "190023", "190024",
            "190025", "190026", "190027", "190028", "190029", "190030", "190031", "190032",
            "190033", "190034", "190035", "190036", "190037", "190038", "190039", "190040",
            "190041", "190042", "190043", "190044", "190045", "190046", "190047", "190048",
            "190049", "190050", "190051", "190052", "190053",
        }));
    // All rows of fv-mach less those with programme 106040. The difference works on rows, not
    // persons: someone with one row for 106010 and another for 106040 stays on the list through
    // the first.
    add("mach-ohne-robotik", differenceGenerator(fvMemberGenerator("fv-mach"),
                                                 fvFachIdGenerator("fv-mach", {"106040"})));
    return t;
  }();
  return table;
}

}  // namespace ferroxctl::sympa
