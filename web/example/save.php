<?php
// SPDX-License-Identifier: MIT
// Saves the example's trials on the lab's own web server as they end: the page posts each
// trial's row as JSON, {"run": "<run id>", "trial": <n>, "row": {...}}, and this script
// appends it to the run's CSV file, baldwin_<run id>.csv, in the data folder. A row already
// in the file (a request sent again after its answer was lost) is not written twice. The
// file's name comes from the run id alone, and only after it is checked to be 16 hex digits:
// nothing the page sends can name a path.
//
// The data folder: BALDWIN_DATA_DIR from the server's environment, otherwise
// "baldwin-data" beside the folder that holds this script. Keep it outside the folder the
// web server serves, or anyone could download the data.

declare(strict_types=1);

const MAX_BODY = 65536;
const MAX_COLUMNS = 200;

function answer(int $status, array $body): void
{
    http_response_code($status);
    header('Content-Type: application/json; charset=utf-8');
    header('Cache-Control: no-store');
    echo json_encode($body, JSON_UNESCAPED_UNICODE), "\n";
    exit;
}

if (($_SERVER['REQUEST_METHOD'] ?? '') !== 'POST') {
    header('Allow: POST');
    answer(405, ['error' => 'only POST']);
}
$body = file_get_contents('php://input', false, null, 0, MAX_BODY + 1);
if ($body === false || strlen($body) > MAX_BODY) {
    answer(413, ['error' => 'the request is larger than ' . MAX_BODY . ' bytes']);
}
try {
    $request = json_decode($body, true, 8, JSON_THROW_ON_ERROR);
} catch (JsonException $e) {
    answer(400, ['error' => 'the request is not JSON']);
}
$run = $request['run'] ?? null;
$trial = $request['trial'] ?? null;
$row = $request['row'] ?? null;
if (!is_string($run) || preg_match('/\A[0-9a-f]{16}\z/', $run) !== 1) {
    answer(400, ['error' => 'run must be 16 hexadecimal digits']);
}
if (!is_int($trial) || $trial < 1 || $trial > 100000) {
    answer(400, ['error' => 'trial must be a whole number from 1 to 100000']);
}
if (!is_array($row) || $row === [] || array_is_list($row) || count($row) > MAX_COLUMNS) {
    answer(400, ['error' => 'row must be an object of at most ' . MAX_COLUMNS . ' columns']);
}
if (($row['trial'] ?? null) !== $trial || ($row['run_id'] ?? null) !== $run) {
    answer(400, ['error' => 'the row\'s trial and run_id must be the request\'s']);
}
foreach ($row as $name => $value) {
    if (!is_string($name) || preg_match('/\A[A-Za-z_][A-Za-z0-9_]{0,63}\z/', $name) !== 1) {
        answer(400, ['error' => 'a column name may hold only letters, digits and _']);
    }
    if (is_array($value)) {
        answer(400, ['error' => "column $name must be a single value"]);
    }
}

$dir = getenv('BALDWIN_DATA_DIR') ?: dirname(__DIR__) . DIRECTORY_SEPARATOR . 'baldwin-data';
if (!is_dir($dir) && !mkdir($dir, 0770, true) && !is_dir($dir)) {
    answer(500, ['error' => 'the data folder cannot be made']);
}
$path = $dir . DIRECTORY_SEPARATOR . "baldwin_$run.csv";

// As the desktop record writes a value: empty for none, the constant error in per cent with
// its three decimals (the page sends it already rounded to thousandths).
function cell(string $name, mixed $value): string
{
    if ($value === null) return '';
    if ($name === 'constant_error_pct' && (is_int($value) || is_float($value))) return sprintf('%.3F', $value);
    if (is_bool($value)) return $value ? 'true' : 'false';
    return (string)$value;
}

// One writer at a time per run: the lock (on a file of its own, which is never replaced)
// is held from reading the trials already saved to the end of the write.
$lock = fopen("$path.lock", 'c');
if ($lock === false || !flock($lock, LOCK_EX)) {
    answer(500, ['error' => 'the data file cannot be locked']);
}
$header = null;
$rows = [];
$file = @fopen($path, 'r');
if ($file !== false) {
    while (($fields = fgetcsv($file, null, ',', '"', '')) !== false) {
        if ($fields === [null]) continue;
        if ($header === null) {
            $header = $fields;
            continue;
        }
        $rows[] = $fields;
    }
    fclose($file);
}
$trialColumn = $header === null ? false : array_search('trial', $header, true);
foreach ($rows as $old) {
    if ($trialColumn !== false && ($old[$trialColumn] ?? null) === (string)$trial) {
        answer(200, ['saved' => false, 'reason' => 'this trial is already saved']);
    }
}

$missing = $header === null ? array_keys($row) : array_values(array_diff(array_keys($row), $header));
if ($missing === []) {
    // The usual case: the row's columns are the file's; append it.
    $line = array_map(fn ($name) => cell($name, $row[$name] ?? null), $header);
    $out = fopen($path, 'a');
    $written = $out !== false && fputcsv($out, $line, ',', '"', '', "\n") !== false
        && fflush($out) && fsync($out) && fclose($out);
} else {
    // A first row, or one with new columns: the whole file is written anew under another
    // name and then put in place, so that a failure leaves the old file as it was.
    $header = array_merge($header ?? [], $missing);
    $temporary = "$path.tmp";
    $out = fopen($temporary, 'w');
    $written = $out !== false && fputcsv($out, $header, ',', '"', '', "\n") !== false;
    foreach ($rows as $old) {
        $written = $written && fputcsv($out, array_pad($old, count($header), ''), ',', '"', '', "\n") !== false;
    }
    $line = array_map(fn ($name) => cell($name, $row[$name] ?? null), $header);
    $written = $written && fputcsv($out, $line, ',', '"', '', "\n") !== false;
    $written = $written && fflush($out) && fsync($out) && fclose($out) && rename($temporary, $path);
}
if (!$written) {
    answer(500, ['error' => 'the row could not be written']);
}
answer(200, ['saved' => true]);
