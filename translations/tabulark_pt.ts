<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR" sourcelanguage="en">
<context>
    <name>AccessibleNames</name>
    <message>
        <source>Select all</source>
        <translation>Selecionar tudo</translation>
    </message>
</context>
<context>
    <name>Application</name>
    <message>
        <source> Tabulark - Standard Version</source>
        <translation> Tabulark - Versão Padrão</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Browse, edit and query databases and table files.</source>
        <translation>Navega, edita e consulta bancos de dados e arquivos de tabelas.</translation>
    </message>
    <message>
        <source>display this help and exit</source>
        <translation>mostra esta ajuda e sai</translation>
    </message>
    <message>
        <source>output version information and exit</source>
        <translation>mostra a informação de versão e sai</translation>
    </message>
    <message>
        <source>Try &apos;%1 --help&apos; for more information.
</source>
        <translation>Experimente &apos;%1 --help&apos; para mais informações.
</translation>
    </message>
    <message>
        <source>
Qt&apos;s own options are taken as well (-platform NAME, -style NAME, -reverse, ...).
The aliases come from $TABULARK_ALIASES, else
$XDG_CONFIG_HOME/tabulark/aliases.ini (~/.config/tabulark/aliases.ini).
Full documentation: man tabulark
</source>
        <translation>
As opções do próprio Qt também são aceitas (-platform NOME, -style NOME, -reverse, ...).
Os apelidos vêm de $TABULARK_ALIASES, senão de
$XDG_CONFIG_HOME/tabulark/aliases.ini (~/.config/tabulark/aliases.ini).
Documentação completa: man tabulark
</translation>
    </message>
    <message>
        <source>unexpected argument &apos;%1&apos;</source>
        <translation>argumento inesperado &apos;%1&apos;</translation>
    </message>
</context>
<context>
    <name>Guard</name>
    <message>
        <source>An unexpected error occurred.</source>
        <translation>Ocorreu um erro inesperado.</translation>
    </message>
</context>
<context>
    <name>PasswordPrompt</name>
    <message>
        <source>Password</source>
        <translation>Senha</translation>
    </message>
    <message>
        <source>Password of the user %1 for the database %2:</source>
        <translation>Senha do usuário %1 para o banco de dados %2:</translation>
    </message>
</context>
<context>
    <name>Progress</name>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>TAboutBox</name>
    <message>
        <source>About ...</source>
        <translation>Sobre ...</translation>
    </message>
    <message>
        <source>Tabulark - Standard Version (v1.0)</source>
        <translation>Tabulark - Versão Padrão (v1.0)</translation>
    </message>
    <message>
        <source>A Small Database Management Tool</source>
        <translation>Uma pequena ferramenta de gerenciamento de bancos de dados</translation>
    </message>
    <message>
        <source>Developed by </source>
        <translation>Desenvolvido por </translation>
    </message>
    <message>
        <source>web site: </source>
        <translation>site: </translation>
    </message>
    <message>
        <source>e-mail: </source>
        <translation>correio eletrônico: </translation>
    </message>
    <message>
        <source>Designed to 800x600 - (:p</source>
        <translation>Projetado para 800x600 - (:p</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>TDataPage</name>
    <message>
        <source> Table Name: </source>
        <translation> Nome da Tabela: </translation>
    </message>
    <message>
        <source>Opening the table...</source>
        <translation>Abrindo a tabela...</translation>
    </message>
    <message>
        <source>Opening %1 was cancelled.</source>
        <translation>A abertura de %1 foi cancelada.</translation>
    </message>
    <message>
        <source>Cannot count the records of %1: %2</source>
        <translation>Não foi possível contar os registros de %1: %2</translation>
    </message>
    <message>
        <source>Export </source>
        <translation>Exportar </translation>
    </message>
    <message>
        <source>Fields</source>
        <translation>Campos</translation>
    </message>
    <message>
        <source>While reading %1:</source>
        <translation>Ao ler %1:</translation>
    </message>
    <message>
        <source>
(and %1 more)</source>
        <translation>
(e mais %1)</translation>
    </message>
    <message>
        <source>Data - Records: </source>
        <translation>Dados - Registros: </translation>
    </message>
    <message>
        <source>Filter: </source>
        <translation>Filtro: </translation>
    </message>
    <message>
        <source>Filtering table </source>
        <translation>Filtrando a tabela </translation>
    </message>
    <message>
        <source>Type the filter to apply:</source>
        <translation>Digite o filtro a aplicar:</translation>
    </message>
    <message>
        <source>The filter must be one condition: a &apos;;&apos; outside quotes would end the statement.</source>
        <translation>O filtro deve ser uma única condição: um &apos;;&apos; fora de aspas terminaria o comando.</translation>
    </message>
    <message>
        <source>&amp;Start Trans</source>
        <translation>&amp;Iniciar Trans.</translation>
    </message>
    <message>
        <source>&amp;Commit</source>
        <translation>&amp;Confirmar</translation>
    </message>
    <message>
        <source>&amp;Rollback</source>
        <translation>&amp;Desfazer</translation>
    </message>
    <message>
        <source>Filter Table ...</source>
        <translation>Filtrar Tabela ...</translation>
    </message>
    <message>
        <source>Clear Filter</source>
        <translation>Limpar Filtro</translation>
    </message>
    <message>
        <source>Export ...</source>
        <translation>Exportar ...</translation>
    </message>
    <message>
        <source>Order ...</source>
        <translation>Ordenar ...</translation>
    </message>
    <message>
        <source>Paste SQL to SQL Editor</source>
        <translation>Colar SQL no Editor SQL</translation>
    </message>
    <message>
        <source>About ...</source>
        <translation>Sobre ...</translation>
    </message>
</context>
<context>
    <name>TExportPage</name>
    <message>
        <source>Select Directory</source>
        <translation>Selecionar Diretório</translation>
    </message>
    <message>
        <source>Match fields using field names?</source>
        <translation>Associar os campos pelos nomes dos campos?</translation>
    </message>
    <message>
        <source>Paradox Files/DBase |*.db;*.dbf|Text Files|*.txt </source>
        <translation>Arquivos Paradox/DBase |*.db;*.dbf|Arquivos de Texto|*.txt </translation>
    </message>
    <message>
        <source>Database/Directory to Export</source>
        <translation>Banco de Dados/Diretório de Destino</translation>
    </message>
    <message>
        <source>&amp;Directory</source>
        <translation>&amp;Diretório</translation>
    </message>
    <message>
        <source>Destination Table Name</source>
        <translation>Nome da Tabela de Destino</translation>
    </message>
    <message>
        <source>Table</source>
        <translation>Tabela</translation>
    </message>
    <message>
        <source>&amp;Export Table</source>
        <translation>&amp;Exportar Tabela</translation>
    </message>
    <message>
        <source>BatchMove Options</source>
        <translation>Opções de Transferência</translation>
    </message>
    <message>
        <source>Append Records</source>
        <translation>Acrescentar Registros</translation>
    </message>
    <message>
        <source>Append and Update Records</source>
        <translation>Acrescentar e Atualizar Registros</translation>
    </message>
    <message>
        <source>Copy Records</source>
        <translation>Copiar Registros</translation>
    </message>
    <message>
        <source>Delete Records</source>
        <translation>Excluir Registros</translation>
    </message>
    <message>
        <source>Update Records</source>
        <translation>Atualizar Registros</translation>
    </message>
    <message>
        <source>Origin Table</source>
        <translation>Tabela de Origem</translation>
    </message>
    <message>
        <source>Field</source>
        <translation>Campo</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Tipo</translation>
    </message>
    <message>
        <source>Destination Table</source>
        <translation>Tabela de Destino</translation>
    </message>
    <message>
        <source>&amp;Clear</source>
        <translation>&amp;Limpar</translation>
    </message>
    <message>
        <source>Clear Association</source>
        <translation>Limpar Associação</translation>
    </message>
    <message>
        <source>Clear All</source>
        <translation>Limpar Todas</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Selecionar Todos</translation>
    </message>
    <message>
        <source>Clear Selection</source>
        <translation>Limpar Seleção</translation>
    </message>
    <message>
        <source>O número nesta coluna corresponde ao número do campo da tabela de origem ao qual o campo na tabela de destino será relacionado na exportação de dados. Arraste o campo da tabela de origem por sobre o campo da tabela de destino para fazer a correspondência.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Não foi especificada nenhuma correspondência entre campos. A correspondencia será baseada na posição dos campos, continuar?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The destination field %1 is associated with origin field %2, which the opened table does not have. Clear that association or drag another origin field onto it.</source>
        <translation>O campo de destino %1 está associado ao campo de origem %2, que a tabela aberta não tem. Limpe essa associação ou arraste outro campo de origem sobre ele.</translation>
    </message>
    <message>
        <source>Records refused: %1.</source>
        <translation>Registros recusados: %1.</translation>
    </message>
    <message>
        <source>
Source record %1: %2</source>
        <translation>
Registro de origem %1: %2</translation>
    </message>
    <message>
        <source>

Save the refused records with their reasons as a CSV file?</source>
        <translation>

Salvar os registros recusados, com os motivos, em um arquivo CSV?</translation>
    </message>
    <message>
        <source>Save Refused Records</source>
        <translation>Salvar Registros Recusados</translation>
    </message>
    <message>
        <source>CSV Files|*.csv|All Files|*.*</source>
        <translation>Arquivos CSV|*.csv|Todos os Arquivos|*.*</translation>
    </message>
    <message>
        <source>Confirm Data Export?</source>
        <translation>Confirma a exportação dos dados?</translation>
    </message>
    <message>
        <source>The mode choosen to data export will remove the data structure of the original table, continue?</source>
        <translation>O modo escolhido para a exportação removerá a estrutura de dados da tabela original, continuar?</translation>
    </message>
    <message>
        <source>A table name is necessary.</source>
        <translation>É necessário um nome de tabela.</translation>
    </message>
    <message>
        <source>The data export failed. Nº of records moved before the failure: </source>
        <translation>A exportação dos dados falhou. Nº de registros transferidos antes da falha: </translation>
    </message>
    <message>
        <source>Data export cancelled. Nº of records in the operation: </source>
        <translation>Exportação dos dados cancelada. Nº de registros na operação: </translation>
    </message>
    <message>
        <source>Data exported with success. Nº of records in the operation: </source>
        <translation>Dados exportados com sucesso. Nº de registros na operação: </translation>
    </message>
    <message>
        <source>
Fields renamed for the destination: </source>
        <translation>
Campos renomeados no destino: </translation>
    </message>
    <message>
        <source>Data exported with refused records. Nº of records in the operation: </source>
        <translation>Dados exportados com registros recusados. Nº de registros na operação: </translation>
    </message>
    <message>
        <source>Exporting records...</source>
        <translation>Exportando registros...</translation>
    </message>
    <message>
        <source>Data export cancelled. A copy leaves the table as it was; other modes keep the records of the batches moved before.</source>
        <translation>Exportação dos dados cancelada. Uma cópia deixa a tabela como estava; os outros modos mantêm os registros dos lotes já transferidos.</translation>
    </message>
</context>
<context>
    <name>TFieldsPage</name>
    <message>
        <source>Field Name</source>
        <translation>Nome do Campo</translation>
    </message>
    <message>
        <source>Field Type</source>
        <translation>Tipo do Campo</translation>
    </message>
    <message>
        <source>Field Size</source>
        <translation>Tamanho do Campo</translation>
    </message>
</context>
<context>
    <name>TSQLPage</name>
    <message>
        <source>Running the statement...</source>
        <translation>Executando o comando...</translation>
    </message>
    <message>
        <source>Cancelled. The changes of the statement that was running were undone, and so were those of the open transaction.</source>
        <translation>Cancelado. As alterações do comando em execução foram desfeitas, assim como as da transação aberta.</translation>
    </message>
    <message>
        <source>Cancelled. The changes of the statement that was running were undone.</source>
        <translation>Cancelado. As alterações do comando em execução foram desfeitas.</translation>
    </message>
    <message>
        <source>There is no query result to save: run a query that returns rows first.</source>
        <translation>Não há resultado de consulta para salvar: execute antes uma consulta que retorne linhas.</translation>
    </message>
    <message>
        <source>Save results to &quot;%1&quot;</source>
        <translation>Salvar os resultados em &quot;%1&quot;</translation>
    </message>
    <message>
        <source>Type a table name:</source>
        <translation>Digite um nome de tabela:</translation>
    </message>
    <message>
        <source>The table name &quot;%1&quot; cannot contain &apos;/&apos;, &apos;\&apos; or NUL.</source>
        <translation>O nome de tabela &quot;%1&quot; não pode conter &apos;/&apos;, &apos;\&apos; nem NUL.</translation>
    </message>
    <message>
        <source>Saving results...</source>
        <translation>Salvando os resultados...</translation>
    </message>
    <message>
        <source>Cannot create the file %1: %2</source>
        <translation>Não foi possível criar o arquivo %1: %2</translation>
    </message>
    <message>
        <source>Cannot write the file %1: %2</source>
        <translation>Não foi possível gravar o arquivo %1: %2</translation>
    </message>
    <message>
        <source>Cannot open the file %1: %2</source>
        <translation>Não foi possível abrir o arquivo %1: %2</translation>
    </message>
    <message>
        <source>Cannot read the file %1: %2</source>
        <translation>Não foi possível ler o arquivo %1: %2</translation>
    </message>
    <message>
        <source>Save SQL</source>
        <translation>Salvar SQL</translation>
    </message>
    <message>
        <source>Text Files|*.txt|All Files|*.*|SQL Files|*.sql</source>
        <translation>Arquivos de Texto|*.txt|Todos os Arquivos|*.*|Arquivos SQL|*.sql</translation>
    </message>
    <message>
        <source>Run SQL (Ctrl+E)</source>
        <translation>Executar SQL (Ctrl+E)</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>Anterior</translation>
    </message>
    <message>
        <source>Next/New</source>
        <translation>Próximo/Novo</translation>
    </message>
    <message>
        <source>List</source>
        <translation>Lista</translation>
    </message>
    <message>
        <source>Clear SQL Editor</source>
        <translation>Limpar o Editor SQL</translation>
    </message>
    <message>
        <source>Save Results</source>
        <translation>Salvar Resultados</translation>
    </message>
    <message>
        <source>Save SQL to file ...</source>
        <translation>Salvar SQL em arquivo ...</translation>
    </message>
    <message>
        <source>Load SQL from file ...</source>
        <translation>Carregar SQL de arquivo ...</translation>
    </message>
</context>
<context>
    <name>TSelectDirectoryDialog</name>
    <message>
        <source>&amp;Directory name:</source>
        <translation>Nome do &amp;diretório:</translation>
    </message>
    <message>
        <source>&amp;Browse...</source>
        <translation>&amp;Procurar...</translation>
    </message>
    <message>
        <source>%1 is a file, not a directory.</source>
        <translation>%1 é um arquivo, não um diretório.</translation>
    </message>
    <message>
        <source>The specified directory does not exist. Create it?</source>
        <translation>O diretório especificado não existe. Criá-lo?</translation>
    </message>
    <message>
        <source>Cannot create the directory %1.</source>
        <translation>Não foi possível criar o diretório %1.</translation>
    </message>
</context>
<context>
    <name>TStatusBar</name>
    <message>
        <source>Table: </source>
        <translation>Tabela: </translation>
    </message>
    <message>
        <source>Records: </source>
        <translation>Registros: </translation>
    </message>
    <message>
        <source>Filter: </source>
        <translation>Filtro: </translation>
    </message>
    <message>
        <source>Transaction</source>
        <translation>Transação</translation>
    </message>
    <message>
        <source>Result rows: %1</source>
        <translation>Linhas do resultado: %1</translation>
    </message>
    <message>
        <source>Result rows: %1 or more</source>
        <translation>Linhas do resultado: %1 ou mais</translation>
    </message>
</context>
<context>
    <name>TTreePage</name>
    <message>
        <source>Databases</source>
        <translation>Bancos de Dados</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>&amp;Abrir</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Fechar</translation>
    </message>
    <message>
        <source>&amp;Update</source>
        <translation>A&amp;tualizar</translation>
    </message>
    <message>
        <source>&amp;Search ...</source>
        <translation>&amp;Pesquisar ...</translation>
    </message>
    <message>
        <source>Search Again </source>
        <translation>Pesquisar Novamente </translation>
    </message>
    <message>
        <source>About ...</source>
        <translation>Sobre ...</translation>
    </message>
    <message>
        <source>Search Text</source>
        <translation>Pesquisar Texto</translation>
    </message>
    <message>
        <source>Type a text to search in the tree:</source>
        <translation>Digite um texto a pesquisar na árvore:</translation>
    </message>
</context>
<context>
    <name>TfrmOrderBy</name>
    <message>
        <source>Choose field to apply order</source>
        <translation>Escolha os campos da ordenação</translation>
    </message>
    <message>
        <source>Available Fields</source>
        <translation>Campos Disponíveis</translation>
    </message>
    <message>
        <source>Order By</source>
        <translation>Ordenar Por</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>TfrmTabulark</name>
    <message>
        <source>Fields</source>
        <translation>Campos</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>Dados</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exportar</translation>
    </message>
    <message>
        <source>SQL</source>
        <translation>SQL</translation>
    </message>
</context>
<context>
    <name>ValueText</name>
    <message>
        <source>&apos;%1&apos; is not a valid %2 for the field %3.</source>
        <translation>&apos;%1&apos; não é um %2 válido para o campo %3.</translation>
    </message>
    <message>
        <source>integer</source>
        <translation>número inteiro</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is out of range for the field %2 (%3 to %4).</source>
        <translation>&apos;%1&apos; está fora do intervalo do campo %2 (%3 a %4).</translation>
    </message>
    <message>
        <source>boolean</source>
        <translation>valor lógico</translation>
    </message>
    <message>
        <source>hexadecimal byte string</source>
        <translation>sequência de bytes hexadecimal</translation>
    </message>
    <message>
        <source>The field %1 cannot be edited in the grid.</source>
        <translation>O campo %1 não pode ser editado na grade.</translation>
    </message>
    <message>
        <source>number</source>
        <translation>número</translation>
    </message>
    <message>
        <source>&apos;%1&apos; has more than %2 decimals for the field %3.</source>
        <translation>&apos;%1&apos; tem mais de %2 casas decimais para o campo %3.</translation>
    </message>
    <message>
        <source>date (YYYY-MM-DD)</source>
        <translation>valor de data (AAAA-MM-DD)</translation>
    </message>
    <message>
        <source>time (HH:MM:SS)</source>
        <translation>valor de hora (HH:MM:SS)</translation>
    </message>
    <message>
        <source>date and time (YYYY-MM-DD HH:MM:SS)</source>
        <translation>valor de data e hora (AAAA-MM-DD HH:MM:SS)</translation>
    </message>
</context>
<context>
    <name>widgets::TDBGrid</name>
    <message>
        <source>Delete record?</source>
        <translation>Excluir o registro?</translation>
    </message>
</context>
<context>
    <name>widgets::TDBNavigator</name>
    <message>
        <source>First record</source>
        <translation>Primeiro registro</translation>
    </message>
    <message>
        <source>Prior record</source>
        <translation>Registro anterior</translation>
    </message>
    <message>
        <source>Next record</source>
        <translation>Próximo registro</translation>
    </message>
    <message>
        <source>Last record</source>
        <translation>Último registro</translation>
    </message>
    <message>
        <source>Insert record</source>
        <translation>Inserir registro</translation>
    </message>
    <message>
        <source>Delete record</source>
        <translation>Excluir registro</translation>
    </message>
    <message>
        <source>Edit record</source>
        <translation>Editar registro</translation>
    </message>
    <message>
        <source>Post edit</source>
        <translation>Gravar edição</translation>
    </message>
    <message>
        <source>Cancel edit</source>
        <translation>Cancelar edição</translation>
    </message>
    <message>
        <source>Refresh data</source>
        <translation>Atualizar dados</translation>
    </message>
    <message>
        <source>Delete record?</source>
        <translation>Excluir o registro?</translation>
    </message>
</context>
</TS>
