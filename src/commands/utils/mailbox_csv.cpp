/*
 * Builds the whole CSV text in memory, then writes it in one step.
 */
#include "commands/utils/mailbox_csv.hpp"

#include "support/csv_writer.hpp"
#include "support/files.hpp"

namespace ferroxctl {

Result<void> WriteMailboxDataToCsv(const std::string& filename,
                                   const std::vector<entity::Mailbox>& mailboxData) {
  // Header and rows come from this one table, so columns and values keep the same order.
  const auto& table = entity::Mailbox::Fields();
  std::string text = csvLine(fields::csvHeader(table, fields::CsvNames::FieldNames));
  for (const auto& mailbox : mailboxData) text += csvLine(fields::csvRow(table, &mailbox));
  return writeFileAtomically("tmp/" + filename, text, 0600);
}

}  // namespace ferroxctl
