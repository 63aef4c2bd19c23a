<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>AccessibleNames</name>
    <message>
        <source>Select all</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Application</name>
    <message>
        <source> Tabulark - Standard Version</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Browse, edit and query databases and table files.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>display this help and exit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>output version information and exit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Try &apos;%1 --help&apos; for more information.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
Qt&apos;s own options are taken as well (-platform NAME, -style NAME, -reverse, ...).
The aliases come from $TABULARK_ALIASES, else
$XDG_CONFIG_HOME/tabulark/aliases.ini (~/.config/tabulark/aliases.ini).
Full documentation: man tabulark
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unexpected argument &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Guard</name>
    <message>
        <source>An unexpected error occurred.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PasswordPrompt</name>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password of the user %1 for the database %2:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Progress</name>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TAboutBox</name>
    <message>
        <source>About ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tabulark - Standard Version (v1.0)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A Small Database Management Tool</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Developed by </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>web site: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>e-mail: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Designed to 800x600 - (:p</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TDataPage</name>
    <message>
        <source> Table Name: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opening the table...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opening %1 was cancelled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot count the records of %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fields</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>While reading %1:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
(and %1 more)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data - Records: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Filter: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Filtering table </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type the filter to apply:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The filter must be one condition: a &apos;;&apos; outside quotes would end the statement.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Start Trans</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Commit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Rollback</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Filter Table ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear Filter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Order ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paste SQL to SQL Editor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About ...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TExportPage</name>
    <message>
        <source>Select Directory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Match fields using field names?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paradox Files/DBase |*.db;*.dbf|Text Files|*.txt </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Database/Directory to Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Directory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Destination Table Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Table</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Export Table</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>BatchMove Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Append Records</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Append and Update Records</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy Records</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete Records</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update Records</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Origin Table</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Field</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Destination Table</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Clear</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear Association</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear Selection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>O número nesta coluna corresponde ao número do campo da tabela de origem ao qual o campo na tabela de destino será relacionado na exportação de dados. Arraste o campo da tabela de origem por sobre o campo da tabela de destino para fazer a correspondência.</source>
        <translation>The number in this column is the number of the origin table field to which the destination table field will be related in the data export. Drag the origin table field onto the destination table field to match them.</translation>
    </message>
    <message>
        <source>Não foi especificada nenhuma correspondência entre campos. A correspondencia será baseada na posição dos campos, continuar?</source>
        <translation>No correspondence between fields was specified. The fields will be matched by their position; continue?</translation>
    </message>
    <message>
        <source>The destination field %1 is associated with origin field %2, which the opened table does not have. Clear that association or drag another origin field onto it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Records refused: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
Source record %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>

Save the refused records with their reasons as a CSV file?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Refused Records</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CSV Files|*.csv|All Files|*.*</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm Data Export?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The mode choosen to data export will remove the data structure of the original table, continue?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A table name is necessary.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The data export failed. Nº of records moved before the failure: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data export cancelled. Nº of records in the operation: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data exported with success. Nº of records in the operation: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
Fields renamed for the destination: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data exported with refused records. Nº of records in the operation: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exporting records...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data export cancelled. A copy leaves the table as it was; other modes keep the records of the batches moved before.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TFieldsPage</name>
    <message>
        <source>Field Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Field Type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Field Size</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TSQLPage</name>
    <message>
        <source>Running the statement...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancelled. The changes of the statement that was running were undone, and so were those of the open transaction.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancelled. The changes of the statement that was running were undone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no query result to save: run a query that returns rows first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save results to &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type a table name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The table name &quot;%1&quot; cannot contain &apos;/&apos;, &apos;\&apos; or NUL.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saving results...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot create the file %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot write the file %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot open the file %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot read the file %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save SQL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text Files|*.txt|All Files|*.*|SQL Files|*.sql</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Run SQL (Ctrl+E)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next/New</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear SQL Editor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Results</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save SQL to file ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Load SQL from file ...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TSelectDirectoryDialog</name>
    <message>
        <source>&amp;Directory name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Browse...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is a file, not a directory.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The specified directory does not exist. Create it?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot create the directory %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TStatusBar</name>
    <message>
        <source>Table: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Records: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Filter: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Transaction</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Result rows: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Result rows: %1 or more</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TTreePage</name>
    <message>
        <source>Databases</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Search ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search Again </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type a text to search in the tree:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TfrmOrderBy</name>
    <message>
        <source>Choose field to apply order</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Available Fields</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Order By</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TfrmTabulark</name>
    <message>
        <source>Fields</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SQL</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ValueText</name>
    <message>
        <source>&apos;%1&apos; is not a valid %2 for the field %3.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>integer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&apos;%1&apos; is out of range for the field %2 (%3 to %4).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>boolean</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>hexadecimal byte string</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The field %1 cannot be edited in the grid.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&apos;%1&apos; has more than %2 decimals for the field %3.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>date (YYYY-MM-DD)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>time (HH:MM:SS)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>date and time (YYYY-MM-DD HH:MM:SS)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>widgets::TDBGrid</name>
    <message>
        <source>Delete record?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>widgets::TDBNavigator</name>
    <message>
        <source>First record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Prior record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Insert record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Post edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete record?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
