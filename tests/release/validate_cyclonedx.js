// Validates a CycloneDX 1.5 JSON bill of materials against CycloneDX's
// schema with CycloneDX's own library (strict: no properties the schema does
// not define). Prints each error and exits 1 if there is any.
//   node validate_cyclonedx.js BOM.json
'use strict'
const fs = require('fs')
const CDX = require('@cyclonedx/cyclonedx-library')

const validator = new CDX.Validation.JsonStrictValidator(CDX.Spec.Version.v1dot5)
validator.validate(fs.readFileSync(process.argv[2], 'utf8')).then((errors) => {
  if (errors === null) {
    console.log('ok - valid CycloneDX 1.5')
    return
  }
  console.error(JSON.stringify(errors, null, 2))
  process.exit(1)
}, (failure) => {
  console.error(String(failure))
  process.exit(2)
})
