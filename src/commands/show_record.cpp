// The six lines that show one record, in Delete, List and Find.
#include "commands/commands.h"
#include "console/console.h"
#include "store/record.h"

void show_record(std::uint16_t index)
{
    const CdRecord& record = *record_table[index];
    put_text("\n");
    put_text(" Record: %u\n", static_cast<std::uint16_t>(index + 1));
    put_text(" Artist: %s\n", field_text(record.artist));
    put_text(" Title:  %s\n", field_text(record.title));
    put_text(" Label:  %s\n", field_text(record.label));
    put_text(" Discs:  %u\n", record.discs);
}
